// The page driven from the keyboard alone, in the real window: WebDriver key
// actions only (Tab, Shift+Tab, Enter), no clicks and no script clicks. After
// every step the test reads document.activeElement: a render must not drop
// focus, and when the focused control goes away, focus lands on the next step.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { Key } from "selenium-webdriver";

import { GPU_NAME } from "./fake-tools.mjs";
import { launchApp } from "./harness.mjs";
import { startKeyring } from "./keyring.mjs";
import { until } from "./page.mjs";
import { startRefusedRelease } from "./release.mjs";
import { startScenario } from "./scenario.mjs";

// The focused element as a plain record.
const FOCUSED = `
    const element = document.activeElement;
    if (!element || element === document.body) return JSON.stringify(null);
    return JSON.stringify({
        tag: element.tagName.toLowerCase(),
        id: element.id || null,
        key: element.dataset.key ?? null,
        lang: element.getAttribute('lang'),
        text: element.textContent.trim(),
        disabled: Boolean(element.disabled),
    });`;

async function focused(app) {
    return JSON.parse(await app.script(FOCUSED));
}

// Waits until the focused element passes `check`; the failure names what has focus instead.
async function focusIs(app, what, check, { timeoutMs = 20000 } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
        const element = await focused(app);
        if (element && check(element)) return element;
        if (Date.now() > deadline) assert.fail(`focus should be on ${what}, it is on ${JSON.stringify(element)}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// Focus stays on `what` for a while, through whatever renders happen meanwhile.
async function focusStays(app, what, check, ms) {
    const deadline = Date.now() + ms;
    while (Date.now() < deadline) {
        const element = await focused(app);
        assert.ok(element && check(element), `focus left ${what} for ${JSON.stringify(element)}`);
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

const key = (name) => (element) => element.key === name;
const caption = (text) => (element) => element.tag === "button" && element.text === text;

async function press(app, ...keys) {
    await app.driver
        .actions()
        .sendKeys(...keys)
        .perform();
}

async function shiftTab(app) {
    await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
}

// Presses Tab until `check` holds for the focused element, at most `limit` times.
async function tabTo(app, what, check, limit = 15) {
    const passed = [];
    for (let step = 0; step < limit; step += 1) {
        await press(app, Key.TAB);
        const element = await focused(app);
        if (element && check(element)) return element;
        passed.push(element && (element.key ?? element.id ?? element.text));
    }
    assert.fail(`Tab never reached ${what}; it passed ${JSON.stringify(passed)}`);
}

let keyring;
before(async () => {
    keyring = await startKeyring();
});
after(async () => {
    await keyring?.stop();
});

describe("link, approve, unlink from the keyboard", () => {
    let scenario;
    let app;

    before(async () => {
        // Slow tools keep the first scan running for a few seconds.
        scenario = await startScenario({
            name: "keyboard-link",
            keyring,
            delays: { xrandr: 2.5, "nvidia-smi": 2.5, glxinfo: 2.5, vulkaninfo: 2.5, lspci: 2.5 },
        });
        app = scenario.app;
    });
    after(() => scenario?.close());

    test("the scan ending redraws the welcome screen and leaves focus on Connect", async () => {
        await tabTo(app, "Connect", caption("Connect to my account"));
        assert.equal(
            (await until(app, "the welcome screen", (v) => v.screen === "welcome")).scanLineSpinning,
            true,
            "the scan still runs once Connect has focus",
        );
        await until(app, "the scan to end", (v) => v.scanLine === `PC scanned: ${GPU_NAME}`);
        await focusIs(app, "Connect", caption("Connect to my account"));
        // Back to the start of the page for the next test.
        await shiftTab(app);
        await shiftTab(app);
        await focusIs(app, "EN", (element) => element.text === "EN");
    });

    test("the language buttons carry their language and keep focus when pressed", async () => {
        const english = await focused(app);
        assert.equal(english.lang, "en");
        const french = await tabTo(app, "FR", (element) => element.text === "FR", 1);
        assert.equal(french.lang, "fr");
        await press(app, Key.ENTER);
        await until(app, "the French page", (v) => v.lang === "fr");
        await focusIs(app, "FR", (element) => element.text === "FR");
        await shiftTab(app);
        await focusIs(app, "EN", (element) => element.text === "EN");
        await press(app, Key.ENTER);
        await until(app, "the English page", (v) => v.lang === "en");
        await focusIs(app, "EN", (element) => element.text === "EN");
    });

    test('Connect moves focus to "Open the page again"; Cancel brings it back to Connect', async () => {
        await tabTo(app, "Connect", caption("Connect to my account"));
        await press(app, Key.ENTER);
        await until(app, "the link code", (v) => v.code !== null);
        await focusIs(app, "Open the page again", key("reopen"));
        // The countdown redraws every second: focus stays where it is.
        await focusStays(app, "Open the page again", key("reopen"), 1500);

        await tabTo(app, "Cancel", caption("Cancel"), 1);
        await press(app, Key.ENTER);
        await until(app, "the link to end", (v) => v.code === null);
        await focusIs(app, "Connect", caption("Connect to my account"));
    });

    test("approval takes focus to the main screen heading", async () => {
        await press(app, Key.ENTER);
        const { code } = await until(app, "the link code", (v) => v.code !== null);
        await focusIs(app, "Open the page again", key("reopen"));
        await scenario.site.control("approve", { userCode: code });
        await until(app, "the main screen with a notice", (v) => v.screen === "main" && v.notice !== null);
        await focusIs(app, 'the heading "Your PC"', (element) => element.id === "pc-title");
    });

    test('a rescan and the sync after it leave focus on "Scan again"', async () => {
        await tabTo(app, "Scan again", (element) => element.id === "rescan");
        const before = await scenario.site.get("last-profile");
        await press(app, Key.ENTER);
        // The profile is sent again once the scan ends, which redraws the account card too.
        await app.driver.wait(
            async () => (await scenario.site.get("last-profile")).scannedAt !== before.scannedAt,
            20000,
        );
        await until(app, "the sync to end", (v) => v.account.includes("Sent") && !v.account.includes("Sending"));
        await focusIs(app, "Scan again", (element) => element.id === "rescan" && !element.disabled);
    });

    test("Unlink this PC → Keep → Unlink this PC → Keep → Unlink → Connect", async () => {
        await tabTo(app, "Unlink this PC", key("unlink"));
        await press(app, Key.ENTER);
        await focusIs(app, "Keep", key("keep"));
        await press(app, Key.ENTER);
        await focusIs(app, "Unlink this PC", key("unlink"));
        await press(app, Key.ENTER);
        await focusIs(app, "Keep", key("keep"));
        await shiftTab(app);
        await focusIs(app, "Unlink", key("unlink-yes"));
        await press(app, Key.ENTER);
        await until(app, "the welcome screen", (v) => v.screen === "welcome");
        await focusIs(app, "Connect", caption("Connect to my account"));
    });
});

describe("an update install from the keyboard", () => {
    let refused;
    let site;
    let app;

    before(async () => {
        // Every download here is refused: one byte of the package is changed.
        refused = await startRefusedRelease("voxtane-e2e-keyboard-");
        site = refused.site;
        app = await launchApp({ program: refused.program });
    });
    after(async () => {
        await app?.screenshot("keyboard-update").catch(() => {});
        await app?.quit();
        await refused?.remove();
    });

    // Holds the next download until the returned function is called.
    function holdDownload() {
        let release;
        site.gate = new Promise((resolve) => (release = resolve));
        return () => {
            site.gate = null;
            release();
        };
    }

    const banner = () =>
        app.script(`const banner = document.getElementById('update');
            return banner.hidden ? null : banner.textContent.trim();`);

    test("Install moves focus to the banner, which keeps it; Tab reaches Try again", async () => {
        await app.driver.wait(async () => (await banner())?.includes("Install the update"), 20000);
        await tabTo(app, "Install the update", caption("Install the update"));

        const release = holdDownload();
        await press(app, Key.ENTER);
        await app.driver.wait(async () => (await banner())?.startsWith("Installing version 0.1.2"), 20000);
        await focusIs(app, "the banner", (element) => element.id === "update");
        release();
        await app.driver.wait(async () => (await banner())?.includes("Try again"), 20000);
        await focusIs(app, "the banner", (element) => element.id === "update");

        await tabTo(app, "Try again", caption("Try again"), 1);
        const again = holdDownload();
        await press(app, Key.ENTER);
        await focusIs(app, "the banner", (element) => element.id === "update");
        again();
        await app.driver.wait(async () => (await banner())?.includes("Try again"), 20000);
        await focusIs(app, "the banner", (element) => element.id === "update");
        assert.equal(site.downloads, 2);
        assert.equal(await app.running(), true);
    });
});
