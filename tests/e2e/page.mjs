// Reading and driving the page in the real window as a person sees it: only
// what is on screen (no hidden screen, no hidden notice) counts.

import { readFile } from "node:fs/promises";
import path from "node:path";

import { By } from "selenium-webdriver";

// What the page shows now, gathered in one script run.
const VIEW_SCRIPT = `
    const shown = (element) => Boolean(element) && !element.closest('[hidden]');
    const text = (element) => (shown(element) ? element.textContent : null);
    const byId = (id) => document.getElementById(id);
    const notice = ['welcome-notice', 'notice'].map(byId).find(shown);
    const screen = ['welcome', 'main', 'keyring'].find((id) => shown(byId(id))) ?? null;
    return JSON.stringify({
        lang: document.documentElement.lang,
        screen,
        notice: notice
            ? {
                  box: notice.id,
                  kind: [...notice.classList].find((name) => name.startsWith('notice-'))?.slice('notice-'.length),
                  text: notice.textContent,
              }
            : null,
        welcomeTitle: text(byId('welcome-title')),
        keyringTitle: text(byId('keyring-title')),
        scanLine: text(byId('welcome-scan')),
        scanLineSpinning: shown(byId('welcome-scan')) && Boolean(byId('welcome-scan').querySelector('.spin')),
        code: text(document.querySelector('#welcome-action .code')),
        codeBlock: shown(document.querySelector('#welcome-action .code'))
            ? [...document.querySelectorAll('#welcome-action .small, #welcome-action .waiting span')]
                  .filter((element) => element.id !== 'expires')
                  .map((element) => element.textContent)
            : null,
        expires: text(byId('expires')),
        verifyAddress: text(byId('verify-address')),
        privacyToken: [...document.querySelectorAll('[data-t^="neverBody"]')].filter(shown).map((p) => p.textContent)[0] ?? null,
        tiles: shown(byId('specs'))
            ? [...byId('specs').children].map((tile) => ({
                  classes: tile.className,
                  label: tile.querySelector('.spec-label')?.textContent ?? null,
                  value: tile.querySelector('.spec-value')?.textContent ?? null,
                  sub: tile.querySelector('.spec-sub')?.textContent ?? null,
              }))
            : null,
        account: text(byId('account')),
        syncLine: text(document.querySelector('#account .sync-meta')),
        deviceName: [...document.querySelectorAll('.device-name')].filter(shown).map((p) => p.textContent)[0] ?? null,
        buttons: [...document.querySelectorAll('button')].filter(shown).map((b) => b.textContent.trim()),
    });
`;

export async function view(app) {
    return JSON.parse(await app.script(VIEW_SCRIPT));
}

// Waits until `check(view)` holds and answers that view; on a timeout the
// error shows the last view, which says what the page showed instead.
export async function until(app, what, check, { timeoutMs = 20000 } = {}) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
        last = await view(app);
        if (await check(last)) return last;
        if (Date.now() > deadline)
            throw new Error(`timed out waiting for ${what}; the page shows ${JSON.stringify(last)}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// Clicks the button on screen whose caption is `label`, as a person would.
export async function press(app, label) {
    const deadline = Date.now() + 10000;
    for (;;) {
        try {
            for (const element of await app.driver.findElements(By.css("button"))) {
                if ((await element.getText()).trim() !== label) continue;
                if (!(await element.isDisplayed()) || !(await element.isEnabled())) continue;
                await element.click();
                return;
            }
        } catch (error) {
            // A render replaced the buttons between the search and the click: look again.
            if (error?.name !== "StaleElementReferenceError") throw error;
        }
        if (Date.now() > deadline)
            throw new Error(`no enabled "${label}" button on screen: ${JSON.stringify(await view(app))}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// The program's state.json in `home`, parsed.
export async function storedState(home) {
    const file = path.join(home.env.XDG_DATA_HOME, "com.voxtane.pccheck", "state.json");
    return JSON.parse(await readFile(file, "utf8"));
}
