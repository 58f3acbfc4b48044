// A desktop without what the program would rather use: the browser it names is
// not installed, and no Secret Service answers on the session bus. The link
// must still work by hand, and the page must say what really happened.

import assert from "node:assert/strict";
import { stat } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";

import { Key } from "selenium-webdriver";

import { GPU_NAME } from "./fake-tools.mjs";
import { stepsOf } from "./harness.mjs";
import { press, storedState, until, view } from "./page.mjs";
import { startScenario } from "./scenario.mjs";
import { messages } from "../../ui/messages.js";

const [EN, FR] = [messages.en, messages.fr];

// No bus at that address: the token store meets no Secret Service and uses its file.
const noKeyring = { env: { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/voxtane-e2e-bus" } };

// Pastes the clipboard into a text box added for the test, as a user would with
// Ctrl+V, and answers what arrived.
async function pasted(app) {
    await app.script(`
        const box = document.createElement('textarea');
        box.id = 'e2e-paste';
        document.body.append(box);
        box.focus();`);
    const box = await app.driver.findElement({ id: "e2e-paste" });
    await box.sendKeys(Key.chord(Key.CONTROL, "v"));
    const text = await app.script("const box = document.getElementById('e2e-paste'); box.remove(); return box.value;");
    return text;
}

test("no browser: the address to open, to copy, and a page that says why nothing opened", async (t) => {
    const scenario = await startScenario({
        name: "no-browser-no-keyring",
        keyring: noKeyring,
        browser: { missing: true },
    });
    t.after(() => scenario.close());
    const { app, site } = scenario;
    const step = stepsOf(t);
    let address;

    await step("Connect still shows the code, says the browser could not be opened and shows the address", async () => {
        await until(app, "the scan to end", (v) => v.scanLine === EN.scanDone.replace("{gpu}", GPU_NAME));
        // Before the link, the privacy text already says where the token will go.
        assert.equal((await view(app)).privacyToken, EN.neverBodyFile);
        await press(app, EN.welcomeCta);
        const v = await until(app, "the link code", (v) => v.code !== null && v.verifyAddress !== null);
        const pending = await site.pendingCode();
        assert.equal(v.code, pending.userCode);
        address = v.verifyAddress;
        assert.equal(address, `${site.url}/link?code=${pending.userCode}`);
        assert.deepEqual(v.codeBlock, [EN.codeLabel, EN.codeHelpNoBrowser, EN.verifyAddress, EN.waiting]);
        assert.match(app.stderr, /^could not open browser: \S/m);
    });

    await step("Copy puts the address on the clipboard", async () => {
        await press(app, EN.copy);
        await until(app, "the copied mark", (v) => v.buttons.includes(EN.copied));
        assert.equal(await pasted(app), address);
    });

    await step("trying the browser again says it could not be opened, naming the address", async () => {
        const before = (app.stderr.match(/^could not open browser: /gm) ?? []).length;
        // With no browser opened, the button offers a new try at one, not a page to open "again".
        assert.ok(!(await view(app)).buttons.includes(EN.reopen));
        await press(app, EN.reopenBrowser);
        const v = await until(app, "the notice", (v) => v.notice !== null);
        assert.deepEqual(v.notice, {
            box: "welcome-notice",
            kind: "warn",
            text: EN.browserFailed.replace("{address}", address),
        });
        assert.equal((app.stderr.match(/^could not open browser: /gm) ?? []).length, before + 1);
        const failed = await app.invoke("open_verification");
        assert.equal(failed.resolved, false);
        assert.equal(failed.reason.code, "server");
    });

    await step("in French, the same page says it in French", async () => {
        await press(app, "FR");
        const v = await until(app, "the French code block", (v) => v.lang === "fr");
        assert.deepEqual(v.codeBlock, [FR.codeLabel, FR.codeHelpNoBrowser, FR.verifyAddress, FR.waiting]);
        assert.equal(v.verifyAddress, address);
    });

    await step("approved by hand, the main screen shows", async () => {
        await site.control("approve", {});
        await until(app, "the main screen", (v) => v.screen === "main");
        await press(app, "EN");
        await until(app, "the English main screen", (v) => v.lang === "en");
    });

    await step("Browse games says the browser could not be opened, naming the games page", async () => {
        await press(app, EN.openGames);
        const v = await until(app, "the games notice", (v) => v.notice?.text?.startsWith("Your browser"));
        assert.deepEqual(v.notice, {
            box: "notice",
            kind: "warn",
            text: EN.browserFailed.replace("{address}", `${site.url}/en/discover`),
        });
        assert.deepEqual((await view(app)).screen, "main");
    });
});

test("no keyring: the token goes to the private file and the privacy text says so, in both languages", async (t) => {
    const scenario = await startScenario({ name: "no-keyring", keyring: noKeyring });
    t.after(() => scenario.close());
    const { app, site } = scenario;
    const step = stepsOf(t);

    await step("linked with no Secret Service, the token is in a file only the user can read", async () => {
        await until(app, "the scan to end", (v) => v.scanLine === EN.scanDone.replace("{gpu}", GPU_NAME));
        // Before the link, the privacy text already says where the token will go.
        assert.equal((await view(app)).privacyToken, EN.neverBodyFile);
        await press(app, EN.welcomeCta);
        await until(app, "the link code", (v) => v.code !== null);
        await site.control("approve", {});
        await until(app, "the main screen", (v) => v.screen === "main");
        const { installId } = await storedState(scenario.home);
        const file = path.join(scenario.home.env.XDG_DATA_HOME, "com.voxtane.pccheck", `device-token-${installId}`);
        assert.equal((await stat(file)).mode & 0o777, 0o600);
    });

    await step("the privacy text names the file, in English and in French", async () => {
        assert.equal((await view(app)).privacyToken, EN.neverBodyFile);
        await press(app, "FR");
        const french = await until(app, "the French main screen", (v) => v.lang === "fr");
        assert.equal(french.privacyToken, FR.neverBodyFile);
    });

    await step("get_local_pc_profile says where the token is", async () => {
        const local = await app.invoke("get_local_pc_profile");
        assert.deepEqual([local.value.linked, local.value.tokenLocation], [true, "file"]);
    });
});
