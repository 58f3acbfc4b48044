import { test } from "node:test";
import assert from "node:assert/strict";

import { invokeThrough } from "../../ui/bridge.js";

// A bridge that records what it is handed and answers "done".
function recordingBridge() {
    const calls = [];
    return {
        calls,
        invoke: (...call) => {
            calls.push(call);
            return Promise.resolve("done");
        },
    };
}

function nested(depth) {
    const outer = {};
    let inner = outer;
    for (let i = 0; i < depth; i++) inner = inner.x = {};
    return outer;
}

const circular = { locale: "en" };
circular.self = circular;

test("arguments that JSON cannot carry reject at once with a command error, and nothing is sent", async () => {
    const cases = [
        ["a function", () => "en"],
        ["a Symbol", Symbol("locale")],
        ["nesting 100,000 levels deep", nested(100_000)],
        ["an array nested 100,000 levels deep", Array.from({ length: 100_000 }).reduce((inner) => [inner], [])],
        ["a BigInt member", { path: 1n }],
        ["a circular object", circular],
    ];
    for (const [name, args] of cases) {
        const bridge = recordingBridge();
        const outcome = await Promise.race([
            invokeThrough(() => bridge, "start_link", args).then(
                (value) => ({ settled: "resolved", value }),
                (error) => ({ settled: "rejected", error }),
            ),
            // Settled at once means before anything that waits a turn of the event loop.
            new Promise((resolve) => setImmediate(() => resolve({ settled: "not yet" }))),
        ]);
        assert.equal(outcome.settled, "rejected", name);
        assert.deepEqual(Object.keys(outcome.error), ["code", "message"], name);
        assert.equal(outcome.error.code, "server", name);
        assert.match(outcome.error.message, /^The arguments of start_link cannot be sent as JSON: ./, name);
        assert.deepEqual(bridge.calls, [], `${name}: nothing reaches the bridge`);
    }
});

test("arguments go to the bridge as the JSON they make, and no arguments as none", async () => {
    const when = new Date(Date.UTC(2026, 0, 2));
    const cases = [
        ["no arguments", ["app_info"], [["app_info"]]],
        ["plain JSON", ["start_link", { locale: "fr" }], [["start_link", { locale: "fr" }]]],
        ["null", ["open_site", null], [["open_site", null]]],
        // What JSON leaves out is left out, rather than making the whole call unreadable.
        [
            "members JSON drops or converts",
            ["open_site", { path: "/fr/discover", skip: undefined, fn() {}, at: when }],
            [["open_site", { path: "/fr/discover", at: "2026-01-02T00:00:00.000Z" }]],
        ],
    ];
    for (const [name, call, sent] of cases) {
        const bridge = recordingBridge();
        assert.equal(await invokeThrough(() => bridge, ...call), "done", name);
        assert.deepEqual(bridge.calls, sent, name);
    }
});

test("a missing or throwing bridge rejects instead of throwing", async () => {
    const failure = new Error("no bridge");
    const cases = [
        ["missing", () => undefined, TypeError],
        [
            "throwing",
            () => ({
                invoke: () => {
                    throw failure;
                },
            }),
            failure,
        ],
        [
            "getter throwing",
            () => {
                throw failure;
            },
            failure,
        ],
    ];
    for (const [name, getBridge, expected] of cases) {
        const pending = invokeThrough(getBridge, "app_info");
        assert.ok(pending instanceof Promise, name);
        await assert.rejects(pending, expected, name);
    }
});
