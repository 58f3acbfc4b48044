// The command bridge in the real window, called with arguments that JSON cannot
// carry: each call rejects at once with a command error instead of never settling.

import assert from "node:assert/strict";
import { test } from "node:test";

import { launchApp } from "./harness.mjs";

test("the bridge refuses arguments JSON cannot carry at once, with a command error", async (t) => {
    const app = await launchApp();
    t.after(() => app.quit());
    const text = await app.driver.executeAsyncScript(`
        const done = arguments[0];
        const deep = {};
        let inner = deep;
        for (let i = 0; i < 100000; i++) inner = inner.x = {};
        const circular = {};
        circular.self = circular;
        const cases = { function: () => "en", symbol: Symbol("locale"), deep, circular, bigint: { locale: 1n } };
        const settle = (call) =>
            Promise.race([
                call.then((value) => ({ resolved: true, value }), (reason) => ({ resolved: false, reason })),
                new Promise((resolve) => setTimeout(() => resolve("not settled after 2 s"), 2000)),
            ]);
        (async () => {
            const outcomes = {};
            for (const [name, args] of Object.entries(cases))
                outcomes[name] = await settle(window.voxtane.invoke("start_link", args));
            done(JSON.stringify(outcomes));
        })();`);
    const outcomes = JSON.parse(text);
    for (const name of ["function", "symbol", "deep", "circular", "bigint"]) {
        assert.deepEqual(
            outcomes[name],
            {
                resolved: false,
                reason: { code: "server", message: "The arguments of start_link cannot be sent as JSON" },
            },
            name,
        );
    }
});

test("a call nested far deeper than any command takes is refused, and the program goes on", async (t) => {
    const app = await launchApp();
    t.after(() => app.quit());
    // 60 KB of brackets, well under the size cap and as deep as the page's own
    // JSON.stringify goes; a program that copied the arguments level by level
    // would run out of stack on its window's thread.
    const outcome = JSON.parse(
        await app.driver.executeAsyncScript(`
            const done = arguments[0];
            const deep = JSON.parse("[".repeat(30000) + "]".repeat(30000));
            window.voxtane.invoke("start_link", deep).then(
                (value) => done(JSON.stringify({ resolved: true, value })),
                (reason) => done(JSON.stringify({ resolved: false, reason })),
            );`),
    );
    assert.deepEqual(outcome, { resolved: false, reason: "the program did not take this call" });
    const info = await app.invoke("app_info");
    assert.equal(info.resolved, true, JSON.stringify(info));
    assert.equal(await app.running(), true);
});
