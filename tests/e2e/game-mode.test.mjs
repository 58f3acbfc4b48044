// The program as a Steam Deck shows it in Game Mode: a 1280 × 800 screen
// under gamescope (XDG_CURRENT_DESKTOP=gamescope), here Xvfb at that size with
// a window manager. The window fills the screen without that size becoming
// the desktop's, and on every screen no text is under 12 CSS px, no control
// under 24 × 24 px and no main action under 44 × 44 px.

import assert from "node:assert/strict";
import { access } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";

import { makeFakeTools } from "./fake-tools.mjs";
import { installFakeBrowser, launchApp, makeHome, startDisplay, startWindowManager, stepsOf } from "./harness.mjs";
import { startKeyring } from "./keyring.mjs";
import { press, until } from "./page.mjs";
import { startSite } from "./site.mjs";
import { innerSize, windowFile } from "./window-size.mjs";

// Everything on screen now that breaks the size rules, as readable lines.
const TOO_SMALL = `
    const shown = (element) => !element.closest('[hidden]') && element.getClientRects().length > 0;
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const element = node.parentElement;
        if (!node.textContent.trim() || !element || !shown(element) || element.closest('.sr-only')) continue;
        const size = parseFloat(getComputedStyle(element).fontSize);
        if (size < 12) found.push('text ' + size + 'px: ' + node.textContent.trim().slice(0, 40));
    }
    for (const control of document.querySelectorAll('button, a[href]')) {
        if (!shown(control)) continue;
        const { width, height } = control.getBoundingClientRect();
        const main = control.matches('.btn:not(.btn-sm):not(.btn-quiet)');
        const least = main ? 44 : 24;
        if (width < least || height < least)
            found.push((main ? 'main action ' : 'control ') + Math.round(width) + 'x' + Math.round(height) + ': ' + control.textContent.trim());
    }
    return JSON.stringify(found);`;

async function sizesHold(app, screen) {
    assert.deepEqual(JSON.parse(await app.script(TOO_SMALL)), [], `on ${screen}`);
}

let keyring;
before(async () => {
    keyring = await startKeyring();
});
after(async () => {
    await keyring?.stop();
});

test("in Game Mode on a 1280 × 800 screen", async (t) => {
    const display = await startDisplay({ width: 1280, height: 800 });
    t.after(() => display.stop());
    const home = await makeHome();
    t.after(() => home.remove());
    const wm = await startWindowManager(display.name, { ...process.env, HOME: home.root });
    t.after(() => wm.stop());
    const site = await startSite({ interval: 1 });
    t.after(() => site.stop());
    const tools = await makeFakeTools(home.root);
    t.after(() => tools.stop());
    await installFakeBrowser(home);
    const app = await launchApp({
        home,
        display: display.name,
        env: { PATH: tools.path, VOXTANE_SITE_URL: site.url, ...keyring.env },
        ownEnv: { XDG_CURRENT_DESKTOP: "gamescope" },
    });
    let running = true;
    t.after(() => running && app.quit());
    const step = stepsOf(t);

    await step("the window fills the screen", async () => {
        await app.driver.wait(async () => {
            const [width, height] = await innerSize(app);
            return width === 1280 && height === 800;
        }, 10000);
    });

    await step("welcome screen, About, link code and main screen keep to the sizes", async () => {
        await until(app, "the welcome screen after the scan", (v) => v.screen === "welcome" && v.scanLine !== null);
        await sizesHold(app, "the welcome screen");
        await app.script("document.getElementById('about-open').click()");
        await app.driver.wait(() => app.script("return document.getElementById('about').open"), 10000);
        await sizesHold(app, "the About dialog");
        await app.script("document.getElementById('about').close()");
        await press(app, "Connect to my account");
        const { code } = await until(app, "the link code", (v) => v.code !== null);
        await sizesHold(app, "the link code");
        await site.control("approve", { userCode: code });
        await until(app, "the main screen", (v) => v.screen === "main" && v.notice !== null);
        await sizesHold(app, "the main screen");
        await press(app, "Unlink this PC");
        await sizesHold(app, "the unlink question");
    });

    await step("the full-screen size is not kept for the desktop", async () => {
        await app.quit();
        running = false;
        const file = windowFile(path.join(home.root, ".local", "state"));
        await assert.rejects(access(file), "window.json was written in Game Mode");
    });
});
