// A sandbox's desktop portal that never answers: the program opens addresses
// through the portal (as in a Flatpak), and the tests' own stand-in portal on
// the private bus never answers a request to open one. GLib 2.74 first asks
// the portal a question with a blocking call that gives up only after 25 s;
// the stand-in leaves that unanswered too.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readdir } from "node:fs/promises";
import { test } from "node:test";

import { GPU_NAME } from "./fake-tools.mjs";
import { printedLines, stepsOf } from "./harness.mjs";
import { startKeyring } from "./keyring.mjs";
import { press, until } from "./page.mjs";
import { startScenario } from "./scenario.mjs";
import { messages } from "../../ui/messages.js";

const EN = messages.en;

// GIO outside a sandbox uses the portal when told to: Debian 12's by the
// first name, Debian 13's by the second. Only the program is told, since the
// driver would then start it through the portal too.
const usePortal = { GTK_USE_PORTAL: "1", GIO_USE_PORTALS: "1" };

async function startHoldingPortal(env) {
    const portal = spawn(process.env.VOXTANE_TEST_OPEN_URI_PORTAL, [], {
        env: { PATH: process.env.PATH, ...env },
        stdio: ["ignore", "pipe", "inherit"],
    });
    const printed = printedLines(portal);
    await printed("ready");
    return {
        printed,
        async stop() {
            if (portal.exitCode !== null || portal.signalCode !== null) return;
            const ended = new Promise((resolve) => portal.on("exit", resolve));
            portal.kill("SIGTERM");
            await ended;
        },
    };
}

test("a portal that never answers: the window stays answering, and the page offers the address instead", async (t) => {
    const keyring = await startKeyring();
    t.after(() => keyring.stop());
    const portal = await startHoldingPortal(keyring.env);
    t.after(() => portal.stop());
    // A sandbox has no handler of its own for web addresses: GIO turns to the
    // portal once the one it finds cannot start.
    const scenario = await startScenario({
        name: "portal-holds",
        keyring,
        ownEnv: usePortal,
        browser: { missing: true },
    });
    t.after(() => scenario.close());
    const { app, site } = scenario;
    const step = stepsOf(t);

    await step("Connect asks the portal", async () => {
        await until(app, "the scan to end", (v) => v.scanLine === EN.scanDone.replace("{gpu}", GPU_NAME));
        await press(app, EN.welcomeCta);
        await portal.printed("holding");
    });

    await step("while the portal holds the question, the window answers its page at once", async () => {
        const asked = Date.now();
        const info = await app.invoke("app_info");
        const took = Date.now() - asked;
        assert.equal(info.resolved, true);
        // A window waiting on the portal would answer only when GIO gives up,
        // 25 s on; a loaded machine may need a second or two.
        assert.ok(took < 5000, `the window answered ${took} ms after it was asked`);
        await press(app, "FR");
        await until(app, "the French page", (v) => v.lang === "fr", { timeoutMs: 5000 });
        await press(app, "EN");
        await until(app, "English again", (v) => v.lang === "en", { timeoutMs: 5000 });
    });

    await step("the code comes with the address to open, and the reason on standard error", async () => {
        const v = await until(app, "the link code", (v) => v.code !== null && v.verifyAddress !== null);
        const pending = await site.pendingCode();
        assert.equal(v.code, pending.userCode);
        assert.equal(v.verifyAddress, `${site.url}/link?code=${pending.userCode}`);
        assert.deepEqual(v.codeBlock, [EN.codeLabel, EN.codeHelpNoBrowser, EN.verifyAddress, EN.waiting]);
        assert.match(
            app.stderr,
            /^could not open browser: the desktop did not say within 10 s whether a browser opened$/m,
        );
    });

    // GIO is still waiting for the portal's first answer (25 s in all); a
    // launch meanwhile is refused rather than queued behind it.
    await step("a second launch meanwhile waits off the window", async () => {
        // Both calls travel to the program in this order, so a launch on the
        // window's thread would hold the second one back.
        const asked = Date.now();
        await app.script('window.voxtane.invoke("open_verification").catch(() => {})');
        const info = await app.invoke("app_info");
        const took = Date.now() - asked;
        assert.equal(info.resolved, true);
        assert.ok(took < 5000, `the window answered ${took} ms after it was asked`);
    });

    await step("trying the browser again says it could not be opened, naming the address", async () => {
        await press(app, EN.reopenBrowser);
        const v = await until(app, "the notice", (v) => v.notice !== null);
        assert.deepEqual(v.notice, {
            box: "welcome-notice",
            kind: "warn",
            text: EN.browserFailed.replace("{address}", v.verifyAddress),
        });
    });

    await step("while the portal holds one launch, more tries start no more and say why", async () => {
        const threads = async () => (await readdir(`/proc/${app.pid}/task`)).length;
        const before = await threads();
        for (let press = 0; press < 6; press++) {
            const outcome = await app.invoke("open_verification");
            assert.equal(outcome.resolved, false);
            assert.equal(outcome.reason.code, "server");
        }
        // A launch's thread listens for minutes; each try that started one
        // would still be here. One task thread may not have ended yet.
        const after = await threads();
        assert.ok(after <= before + 1, `${before} threads before six tries, ${after} after`);
        assert.match(
            app.stderr,
            /^could not open browser: the desktop has not yet answered the last request to open a browser$/m,
        );
    });
});
