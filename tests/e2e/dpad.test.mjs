// The page driven with a d-pad, in the real window: Steam's Desktop Mode turns
// the d-pad into the arrow keys, so WebDriver key actions send those alone.
// Each row starts with focus on one control of one screen, presses one arrow
// and names the control that must have focus after it, in view.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { Key } from "selenium-webdriver";

import { stepsOf } from "./harness.mjs";
import { startKeyring } from "./keyring.mjs";
import { press, until } from "./page.mjs";
import { startScenario } from "./scenario.mjs";

// A control named as the test names it: its data-key, its id, or its language.
const NAME_OF = `
    const name = (element) => {
        if (!element || element === document.body) return null;
        if (element.dataset.key) return element.dataset.key;
        if (element.dataset.lang) return 'lang-' + element.dataset.lang;
        return element.id ? '#' + element.id : element.textContent.trim();
    };`;

async function focusOn(app, name) {
    const done = await app.script(
        `${NAME_OF}
        const target = [...document.querySelectorAll('button, a[href], [tabindex]')].find((e) => name(e) === arguments[0]);
        if (!target) return false;
        target.focus();
        return document.activeElement === target;`,
        name,
    );
    assert.ok(done, `no control ${name} to start from`);
}

// The focused control's name, and whether all of it is inside the window.
async function focused(app) {
    return JSON.parse(
        await app.script(`${NAME_OF}
        const element = document.activeElement;
        const rect = element.getBoundingClientRect();
        return JSON.stringify({
            name: name(element),
            inView: rect.top >= 0 && rect.bottom <= innerHeight && rect.left >= 0 && rect.right <= innerWidth,
            outlined: getComputedStyle(element).outlineStyle !== 'none',
        });`),
    );
}

async function arrow(app, key) {
    await app.driver.actions().sendKeys(key).perform();
}

async function checkRows(app, rows) {
    for (const [start, key, expected] of rows) {
        await focusOn(app, start);
        await arrow(app, key);
        // Scrolling into view may be smooth: give it a moment to end.
        await new Promise((resolve) => setTimeout(resolve, 400));
        const now = await focused(app);
        if (now.name !== expected) {
            const layout = await app.script(
                `${NAME_OF} return JSON.stringify([...document.querySelectorAll('button, a[href]')]
                    .filter((e) => e.getClientRects().length && !e.closest('[hidden]'))
                    .map((e) => { const r = e.getBoundingClientRect(); return [name(e), ...[r.left, r.top, r.width, r.height].map(Math.round)]; }));`,
            );
            assert.fail(`${start} then ${key}: focus on ${now.name}, not ${expected}; controls ${layout}`);
        }
        assert.ok(now.inView, `${expected} is scrolled into view`);
        assert.ok(now.outlined, `${expected} shows its focus`);
    }
}

let keyring;
before(async () => {
    keyring = await startKeyring();
});
after(async () => {
    await keyring?.stop();
});

test("the arrow keys move focus to the nearest control on every screen", async (t) => {
    const scenario = await startScenario({ name: "dpad", keyring });
    t.after(() => scenario.close());
    const { app, site } = scenario;
    const step = stepsOf(t);

    await step("welcome screen", async () => {
        await until(app, "the scan to end", (v) => v.screen === "welcome" && !v.buttons.includes("Scanning…"));
        await checkRows(app, [
            ["lang-en", Key.ARROW_RIGHT, "lang-fr"],
            ["lang-fr", Key.ARROW_LEFT, "lang-en"],
            ["#about-open", Key.ARROW_RIGHT, "lang-en"],
            ["lang-en", Key.ARROW_DOWN, "connect"],
            ["connect", Key.ARROW_UP, "#about-open"],
            ["connect", Key.ARROW_DOWN, "#welcome-rescan"],
            ["#welcome-rescan", Key.ARROW_UP, "connect"],
        ]);
    });

    await step("the arrows stay inside the About dialog", async () => {
        await focusOn(app, "#about-open");
        await app.driver.actions().sendKeys(Key.F1).perform();
        await app.driver.wait(() => app.script("return document.getElementById('about').open"), 10000);
        const siteLink = new URL(site.url).host;
        await checkRows(app, [
            ["Close", Key.ARROW_UP, siteLink],
            [siteLink, Key.ARROW_DOWN, "Close"],
        ]);
        await arrow(app, Key.ARROW_DOWN);
        assert.equal((await focused(app)).name, "Close", "nothing below Close inside the dialog");
        await focusOn(app, siteLink);
        await arrow(app, Key.ARROW_UP);
        assert.equal((await focused(app)).name, siteLink, "the controls behind the dialog are out of reach");
        await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    });

    await step("link code", async () => {
        await press(app, "Connect to my account");
        await until(app, "the link code", (v) => v.code !== null);
        await checkRows(app, [
            ["reopen", Key.ARROW_RIGHT, "cancel"],
            ["cancel", Key.ARROW_LEFT, "reopen"],
        ]);
        await site.control("approve", { userCode: (await site.pendingCode()).userCode });
        await until(app, "the main screen", (v) => v.screen === "main" && v.notice !== null);
    });

    await step("main screen, linked", async () => {
        await checkRows(app, [
            ["#rescan", Key.ARROW_UP, "#about-open"],
            ["#rescan", Key.ARROW_DOWN, "games"],
            ["games", Key.ARROW_LEFT, "#rescan"],
            ["games", Key.ARROW_DOWN, "unlink"],
            ["unlink", Key.ARROW_UP, "games"],
        ]);
    });
});
