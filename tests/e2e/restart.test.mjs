// What must outlive the process: the language the user picked is kept in the
// web view's local storage, which start-up must keep on disk however lean the
// web view is made.

import assert from "node:assert/strict";
import { after, test } from "node:test";

import { launchApp, makeHome, startDisplay } from "./harness.mjs";

const home = await makeHome();
const display = await startDisplay();
after(async () => {
    await display.stop();
    await home.remove();
});

async function withApp(run) {
    const app = await launchApp({ home, display: display.name, env: { VOXTANE_SITE_URL: "http://127.0.0.1:9" } });
    try {
        return await run(app);
    } finally {
        await app.quit();
    }
}

const pageLanguage = (app) =>
    app.driver.wait(async () => {
        const welcome = await app.script('const w = document.getElementById("welcome"); return !!w && !w.hidden;');
        return welcome && app.script("return document.documentElement.lang");
    }, 20000);

test("the language chosen in the page is the language of the next start", async () => {
    await withApp(async (app) => {
        assert.equal(await pageLanguage(app), "en");
        await app.script('document.querySelector("[data-lang=fr]").click()');
        assert.equal(await pageLanguage(app), "fr");
    });
    await withApp(async (app) => assert.equal(await pageLanguage(app), "fr"));
});
