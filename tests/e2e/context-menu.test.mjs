// The page in a program, not a browser: a right-click offers Copy on selected
// text and nothing else (no Back, Forward, Stop or Reload), and no key and no
// script reloads the page, which would drop the flow it holds. The clicks and
// keys are real X input (x-input.mjs), so they pass through GTK and WebKit as
// a user's do.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { launchApp, waitFor } from "./harness.mjs";
import { emptyPagePoint, popupWindows, xInput } from "./x-input.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A mark only this load of the page holds: a reload drops it.
const MARK = "window.__loadMark = 'this load'";
const marked = (app) => app.script("return window.__loadMark ?? null");

describe("the right-click menu and reloads", () => {
    let app;
    let input;

    before(async () => {
        app = await launchApp({ env: { VOXTANE_SITE_URL: "http://127.0.0.1:9" } });
        input = xInput(app);
        await app.script(MARK);
    });
    after(async () => {
        await app?.quit();
    });

    test("a right-click off any selection opens no menu, so nothing in it can reload the page", async () => {
        await app.script("getSelection().removeAllRanges(); document.activeElement?.blur();");
        const [x, y] = await emptyPagePoint(app);
        await input.pointAt(x, y);
        await input.click(3);
        // A menu that shows does so at once; watch for one over ample time.
        const watchUntil = Date.now() + 1500;
        do {
            assert.deepEqual(await popupWindows(app.display.name), []);
            await sleep(100);
        } while (Date.now() < watchUntil);
        // In WebKit's own menu these keys chose Reload, its first item that is not greyed out.
        await input.keys("Down", "Return");
        await sleep(1500);
        assert.equal(await marked(app), "this load");
        assert.deepEqual(await popupWindows(app.display.name), []);
        // Here Down moves focus to the page's first control and Return presses it
        // (About): closed again, so that the page behind it can be selected.
        await app.script("document.querySelector('dialog[open]')?.close()");
    });

    test("on selected text the menu holds Copy alone, and it copies", async () => {
        // Text the page lets the user select, as it does the link code and the specs.
        await app.script(`
            const target = document.createElement('p');
            target.id = 'copy-target';
            target.className = 'spec-value';
            Object.assign(target.style, { position: 'fixed', left: '40px', top: '40px', zIndex: 10 });
            const paste = document.createElement('textarea');
            paste.id = 'paste-target';
            Object.assign(paste.style, { position: 'fixed', left: '40px', top: '120px', zIndex: 10 });
            document.body.append(target, paste);`);
        // Down picks the menu's first item, Up its last: when both copy, Copy is the only one.
        for (const [text, pick] of [
            ["first words to copy", "Down"],
            ["other words to copy", "Up"],
        ]) {
            const box = await app.script(
                `const target = document.getElementById('copy-target');
                 target.textContent = arguments[0];
                 document.getElementById('paste-target').value = '';
                 document.activeElement?.blur();
                 getSelection().selectAllChildren(target);
                 const box = target.getBoundingClientRect();
                 return [box.left + 10, box.top + box.height / 2];`,
                text,
            );
            assert.equal(await app.script("return getSelection().toString()"), text);
            await input.pointAt(...box);
            await input.click(3);
            const [menu] = await waitFor("the menu", async () => {
                const popups = await popupWindows(app.display.name);
                return popups.length > 0 ? popups : null;
            });
            await input.keys(pick, "Return");
            await waitFor("the menu to close", async () => (await popupWindows(app.display.name)).length === 0);
            await app.script("document.getElementById('paste-target').focus()");
            await input.keys("Control_L+v");
            await waitFor(
                `"${text}" pasted (the menu was ${menu.width} x ${menu.height})`,
                async () => (await app.script("return document.getElementById('paste-target').value")) === text,
            );
        }
        await app.script(
            "document.getElementById('copy-target').remove(); document.getElementById('paste-target').remove();",
        );
        assert.equal(await marked(app), "this load");
    });

    test("no key and no script reloads the page", async () => {
        await app.script("getSelection().removeAllRanges(); document.activeElement?.blur();");
        await input.pointAt(...(await emptyPagePoint(app)));
        await input.keys("F5", "Control_L+r", "Control_L+Shift_L+r", "Shift_L+F5", "Control_L+F5", "XF86Reload");
        await app.script("location.reload()");
        await app.script("history.go(0)");
        await sleep(1500);
        assert.equal(await marked(app), "this load");
        assert.equal(await app.script("return location.href"), "voxtane://app/index.html");
        assert.equal((await app.invoke("app_info")).resolved, true);
    });
});
