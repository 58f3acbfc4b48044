// A keyring that asks for its password, in the real window: the tests' own
// stand-in Secret Service on a private bus holds the PC's item in a locked
// keyring and shows a prompt when asked to unlock it; the test answers the
// prompt for the user (dismiss, then unlock) by a signal to the stand-in.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { test } from "node:test";

import {
    descendantsOf,
    ownLines,
    printedLines,
    processesOf,
    processRunning,
    programPath,
    startSessionBus,
    stepsOf,
    waitFor,
} from "./harness.mjs";
import { press, until } from "./page.mjs";
import { startScenario } from "./scenario.mjs";
import { xInput } from "./x-input.mjs";
import { messages } from "../../ui/messages.js";

const EN = messages.en;
const FR = messages.fr;

async function startPromptingKeyring() {
    const bus = await startSessionBus();
    const address = bus.address;
    const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
    const service = spawn(process.env.VOXTANE_TEST_SECRET_SERVICE, ["prompt"], {
        env,
        stdio: ["ignore", "pipe", "inherit"],
    });
    const printed = printedLines(service);
    await printed("ready");
    return {
        env: { DBUS_SESSION_BUS_ADDRESS: address },
        printed,
        dismiss: () => service.kill("SIGUSR1"),
        unlock: () => service.kill("SIGUSR2"),
        async stop() {
            if (service.exitCode === null && service.signalCode === null) {
                const ended = new Promise((resolve) => service.on("exit", resolve));
                service.kill("SIGTERM");
                await ended;
            }
            await bus.stop();
        },
    };
}

// The program in its window, once the keyring's prompt is open: its first
// lookup asked the stand-in to unlock, and the stand-in shows the prompt.
async function windowWithPromptOpen(t, name, options = {}) {
    const keyring = await startPromptingKeyring();
    t.after(() => keyring.stop());
    const scenario = await startScenario({ name, keyring, ...options });
    t.after(() => scenario.close());
    await keyring.printed("prompt shown");
    return { keyring, app: scenario.app };
}

// Runs the program again as a second start from a menu would, on the first
// one's session bus. Answers how it ended, or "still running" (and ends it)
// past `limitMs`.
function startAgain(app, limitMs) {
    return new Promise((resolve) => {
        const started = Date.now();
        execFile(
            programPath(),
            [],
            { env: app.environment, timeout: limitMs, killSignal: "SIGKILL" },
            (error, stdout, stderr) => {
                const took = Date.now() - started;
                if (error?.killed) resolve({ outcome: "still running", took, stderr });
                else
                    resolve({ outcome: { code: error ? error.code : 0, signal: error?.signal ?? null }, took, stderr });
            },
        );
    });
}

test("a keyring that asks for its password: the window stays answering, says so, and never shows the PC as unlinked", async (t) => {
    const { keyring, app } = await windowWithPromptOpen(t, "keyring-prompt");
    const step = stepsOf(t);

    await step("while the prompt is open the page says the keyring asks for its password", async () => {
        const shown = await until(app, "the keyring's question", (v) => v.screen === "keyring");
        assert.equal(shown.keyringTitle, EN.keyringAskingTitle);
        assert.ok(!shown.buttons.includes(EN.welcomeCta), "no offer to link a PC that may be linked");
    });

    await step("the window answers meanwhile: commands, and a change of language", async () => {
        const info = await app.invoke("app_info");
        assert.equal(info.resolved, true);
        await press(app, "FR");
        const french = await until(app, "the French question", (v) => v.lang === "fr");
        assert.equal(french.keyringTitle, FR.keyringAskingTitle);
        await press(app, "EN");
        await until(app, "English again", (v) => v.lang === "en");
    });

    await step("dismissed, the keyring could not be read: no link is offered, a retry is", async () => {
        keyring.dismiss();
        await keyring.printed("prompt dismissed");
        const shown = await until(app, "the unread keyring", (v) => v.keyringTitle === EN.keyringUnreadableTitle);
        assert.equal(shown.screen, "keyring");
        assert.ok(shown.buttons.includes(EN.keyringRetry));
        assert.ok(!shown.buttons.includes(EN.welcomeCta));
    });

    await step("trying again asks again; unlocked, the keyring's answer counts", async () => {
        await press(app, EN.keyringRetry);
        await keyring.printed("prompt shown", 2);
        await until(app, "the keyring's question again", (v) => v.keyringTitle === EN.keyringAskingTitle);
        keyring.unlock();
        // The stand-in's unlocked keyring holds no token for this PC.
        await until(app, "the welcome screen", (v) => v.screen === "welcome");
    });
});

// The program's own part stays the desktop's while the keyring waits for a
// person: GApplication's second start asks the first process over the bus
// and times out after 25 s if its GUI thread does not answer, and the quit
// key is handled on that same thread. Neither may wait for the prompt.
test("while the keyring's prompt is open, a second start hands over and Ctrl+Q quits at once", async (t) => {
    const { app } = await windowWithPromptOpen(t, "keyring-prompt-quit", { recordExitStatus: true });

    await t.test("a second start reaches the open window within seconds and ends with status 0", async () => {
        const second = await startAgain(app, 5000);
        assert.deepEqual(
            [second.outcome, ownLines(second.stderr)],
            [{ code: 0, signal: null }, []],
            `the second start, after ${second.took} ms`,
        );
        assert.deepEqual(await processesOf(programPath()), [app.pid], "no second process stays");
        const info = await app.invoke("app_info");
        assert.equal(info.resolved, true, "the first window answers its page");
    });

    await t.test("Ctrl+Q ends the program at once with status 0, leaving no process of its own", async () => {
        const children = await descendantsOf(app.pid);
        // Keys go to the window under the pointer: the display has no window manager.
        const [window] = await app.windows();
        const input = xInput(app);
        await input.pointAt(window.width / 2, window.height - 20);
        const pressed = Date.now();
        await input.keys("Control_L+q");
        assert.equal(await app.exitStatus(), 0);
        const took = Date.now() - pressed;
        // A GUI thread held by the keyring would take the key only when its
        // wait ends, 10 s on or never; a loaded machine may need a second or two.
        assert.ok(took < 3000, `the program ended ${took} ms after Ctrl+Q`);
        assert.equal(await app.running(), false);
        // Its web processes end as their connection to it closes.
        await waitFor(
            "the processes the program started to end",
            async () => {
                for (const pid of children) if (await processRunning(pid)) return false;
                return true;
            },
            { timeoutMs: 5000 },
        );
        assert.doesNotMatch(app.stderr, /CRITICAL/, "no GLib critical on the way");
    });
});
