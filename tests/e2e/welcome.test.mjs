// The welcome screen shows the PC before it is linked, Escape backs out of what waits on
// the user, and the About dialog opens from the keyboard, in the real window.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { Key } from "selenium-webdriver";

import { GPU_NAME } from "./fake-tools.mjs";
import { startKeyring } from "./keyring.mjs";
import { press, until, view } from "./page.mjs";
import { startScenario } from "./scenario.mjs";

// A screen's tiles as the user sees them: classes, label, value and sub-line.
const tilesOf = (app, id) =>
    app.script(`return [...document.getElementById('${id}').children].map((tile) => ({
        classes: tile.className,
        label: tile.querySelector('.spec-label')?.textContent ?? null,
        value: tile.querySelector('.spec-value')?.textContent ?? null,
        sub: tile.querySelector('.spec-sub')?.textContent ?? null,
    }));`);

const sendKeys = (app, ...keys) =>
    app.driver
        .actions()
        .sendKeys(...keys)
        .perform();

// What the About dialog shows, or null while it is closed.
const about = (app) =>
    app.script(`const dialog = document.getElementById('about');
        if (!dialog.open) return null;
        return {
            title: dialog.querySelector('h2').textContent,
            text: dialog.textContent,
            files: [...dialog.querySelectorAll('dd')].map((dd) => dd.textContent),
            focused: dialog.contains(document.activeElement),
        };`);

let keyring;
let scenario;
let app;

before(async () => {
    keyring = await startKeyring();
    scenario = await startScenario({ name: "welcome", keyring });
    app = scenario.app;
});

after(async () => {
    await scenario?.close();
    await keyring?.stop();
});

describe("the welcome screen, Escape and the About dialog", () => {
    let welcomeTiles;

    test("before linking, the welcome screen shows the scanned tiles under the connect card, in English and French", async () => {
        await until(app, "the scan to end", (v) => v.screen === "welcome" && v.scanLine === `PC scanned: ${GPU_NAME}`);
        welcomeTiles = await tilesOf(app, "welcome-specs");
        assert.equal(welcomeTiles.length, 6);
        assert.deepEqual(
            welcomeTiles.map((tile) => tile.label),
            ["Graphics card", "Processor", "Memory", "Storage", "System", "Display"],
        );
        assert.equal(welcomeTiles[0].value, GPU_NAME);
        assert.match(welcomeTiles[0].classes, /spec-primary/);
        // The connect card comes first on screen and in the document; the tiles follow it.
        const order = await app.script(`const card = document.querySelector('.welcome-card').getBoundingClientRect();
            const tiles = document.getElementById('welcome-specs').getBoundingClientRect();
            return { cardFirst: card.bottom <= tiles.top,
                     heading: document.getElementById('preview-title').textContent,
                     scanned: document.getElementById('welcome-scanned-at').textContent };`);
        assert.deepEqual(order, {
            cardFirst: true,
            heading: "What the site will receive",
            scanned: "Scanned just now",
        });

        await press(app, "FR");
        await until(app, "the French page", (v) => v.lang === "fr");
        const french = await tilesOf(app, "welcome-specs");
        assert.deepEqual(
            french.map((tile) => tile.label),
            ["Carte graphique", "Processeur", "Mémoire", "Stockage", "Système", "Écran"],
        );
        assert.equal(french[0].value, GPU_NAME);
        assert.equal(
            await app.script("return document.getElementById('preview-title').textContent"),
            "Ce que le site recevra",
        );
        await press(app, "EN");
        await until(app, "the English page", (v) => v.lang === "en");
    });

    test('"Scan again" on the welcome screen scans and shows the running scan on its status line', async () => {
        await app.script(
            "window.__lines = []; new MutationObserver(() => window.__lines.push(document.getElementById('welcome-scan').textContent)).observe(document.getElementById('welcome-scan'), { childList: true, subtree: true });",
        );
        await press(app, "Scan again");
        await until(
            app,
            "the scan to end",
            (v) => v.scanLine === `PC scanned: ${GPU_NAME}` && v.buttons.includes("Scan again"),
        );
        const lines = await app.script("return window.__lines");
        assert.ok(lines.includes("Scanning this PC…"), JSON.stringify(lines));
    });

    test("Escape cancels a waiting link code", async () => {
        await press(app, "Connect to my account");
        await until(app, "the link code", (v) => v.code !== null);
        await sendKeys(app, Key.ESCAPE);
        const v = await until(app, "the link to end", (v) => v.code === null);
        assert.ok(v.buttons.includes("Connect to my account"));
        assert.equal(v.notice, null);
    });

    test("after linking, the main screen shows the very tiles the welcome screen showed", async () => {
        await press(app, "Connect to my account");
        const { code } = await until(app, "the link code", (v) => v.code !== null);
        await scenario.site.control("approve", { userCode: code });
        await until(app, "the main screen", (v) => v.screen === "main" && v.notice?.kind === "ok");
        assert.deepEqual(await tilesOf(app, "specs"), welcomeTiles);
    });

    test("Escape closes the unlink question and keeps the link", async () => {
        await press(app, "Unlink this PC");
        await until(app, "the question", (v) => v.buttons.includes("Keep"));
        await sendKeys(app, Key.ESCAPE);
        const v = await until(app, "the question to close", (v) => !v.buttons.includes("Keep"));
        assert.equal(v.screen, "main");
        assert.ok(v.buttons.includes("Unlink this PC"));
        assert.equal((await app.invoke("get_local_pc_profile")).value.linked, true, "the PC is still linked");
    });

    test("F1 and the About button open the About dialog; Escape closes it", async () => {
        await sendKeys(app, Key.F1);
        let shown;
        await app.driver.wait(async () => (shown = await about(app)) !== null, 10000);
        assert.equal(shown.title, "About Voxtane PC Check");
        assert.match(shown.text, /Version 0\.1\.1/);
        assert.match(shown.text, /Licence/);
        assert.match(
            shown.text,
            new RegExp(new URL(scenario.relay?.url ?? scenario.site.url).host.replace(/\./g, "\\.")),
        );
        assert.ok(shown.focused, "focus is inside the dialog");
        const dataHome = scenario.home.env.XDG_DATA_HOME;
        assert.ok(
            shown.files.includes(`${dataHome}/com.voxtane.pccheck/state.json`),
            `the state file is listed: ${JSON.stringify(shown.files)}`,
        );
        await sendKeys(app, Key.ESCAPE);
        await app.driver.wait(async () => (await about(app)) === null, 10000);
        // Escape went to the dialog alone: the page behind it is as it was.
        assert.equal((await view(app)).screen, "main");

        await press(app, "About");
        await app.driver.wait(async () => (shown = await about(app)) !== null, 10000);
        await press(app, "Close");
        await app.driver.wait(async () => (await about(app)) === null, 10000);
    });
});
