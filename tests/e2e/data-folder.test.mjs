// What the program leaves on disk, in the real window: the data folder holds
// state.json and the token's fallback file and nothing else, private whatever
// the umask; the web engine keeps no files of its own there or in the cache
// folder; and the page's language is still remembered from one start to the next.

import assert from "node:assert/strict";
import { chmod, mkdir, readdir, readFile, stat } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";

import { makeFakeTools } from "./fake-tools.mjs";
import { installFakeBrowser, launchApp, makeHome } from "./harness.mjs";
import { press, until } from "./page.mjs";
import { startSite } from "./site.mjs";
import { messages } from "../../ui/messages.js";

// Every name below `folder`, as paths relative to it, or null when there is no folder.
async function tree(folder) {
    const names = await readdir(folder, { recursive: true }).catch((error) => {
        if (error.code === "ENOENT") return null;
        throw error;
    });
    return names && names.sort();
}

// The same once no save is under way: a save writes a hidden temporary file beside
// state.json for a moment and renames it into place.
async function settledTree(folder) {
    const deadline = Date.now() + 5000;
    for (;;) {
        const names = await tree(folder);
        if (!names?.some((name) => name.startsWith(".")) || Date.now() > deadline) return names;
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// Starts the program with `mask` as its umask (WebKitWebDriver passes its own on to it).
async function launchWithUmask(mask, options) {
    const before = process.umask(mask);
    try {
        return await launchApp(options);
    } finally {
        process.umask(before);
    }
}

for (const mask of [0o000, 0o022]) {
    const umask = mask.toString(8).padStart(3, "0");
    test(`under umask ${umask}, the data folder is private and holds only the program's two files`, async (t) => {
        const cleanups = [];
        t.after(async () => {
            for (const step of cleanups.reverse()) await step().catch(() => {});
        });
        const site = await startSite({ interval: 1 });
        cleanups.push(() => site.stop());
        const home = await makeHome();
        cleanups.push(() => home.remove());
        const tools = await makeFakeTools(home.root);
        cleanups.push(() => tools.stop());
        await installFakeBrowser(home);
        const env = { PATH: tools.path, VOXTANE_SITE_URL: site.url };
        const dataFolder = path.join(home.env.XDG_DATA_HOME, "com.voxtane.pccheck");
        const cacheFolder = path.join(home.env.XDG_CACHE_HOME, "com.voxtane.pccheck");
        const stateHome = home.env.XDG_STATE_HOME ?? path.join(home.root, ".local/state");
        const stateFolder = path.join(stateHome, "com.voxtane.pccheck");

        let app = await launchWithUmask(mask, { home, env });
        cleanups.push(() => app.quit());
        const first = await until(app, "the scan to finish", (view) => view.scanLine?.includes("NVIDIA"));
        assert.equal(first.lang, "en");

        // Linked with no keyring on the bus: the token goes to the fallback file in the data folder.
        const started = await app.invoke("start_link", { locale: "en" });
        assert.equal(started.resolved, true, JSON.stringify(started));
        await site.control("approve", { userCode: started.value.userCode });
        const polled = await app.invoke("poll_link");
        assert.equal(polled.resolved, true, JSON.stringify(polled));
        assert.equal(polled.value.status, "approved");
        const profile = await app.invoke("get_local_pc_profile");
        assert.equal(profile.value.linked, true);

        await press(app, "FR");
        await until(app, "the page in French", (view) => view.lang === "fr");

        const stored = await settledTree(dataFolder);
        assert.equal(stored.length, 2, `the data folder holds ${JSON.stringify(stored)}`);
        assert.equal(stored[1], "state.json");
        assert.match(stored[0], /^device-token-[0-9a-f]{32}$/);
        assert.equal((await stat(dataFolder)).mode & 0o777, 0o700);
        assert.equal(await tree(cacheFolder), null, "no cache folder of the program");
        // The language goes beside the window's size, not into the data folder.
        assert.equal(await readFile(path.join(stateFolder, "locale"), "utf8"), "fr");

        // A second start: the language chosen before comes back, still with nothing new on disk.
        await app.quit();
        cleanups.pop();
        app = await launchWithUmask(mask, { home, env });
        cleanups.push(() => app.quit());
        const again = await until(app, "the main screen", (view) => view.screen === "main");
        assert.equal(again.lang, "fr");
        assert.deepEqual(await settledTree(dataFolder), stored);
        assert.equal((await stat(dataFolder)).mode & 0o777, 0o700);
        assert.equal(await tree(cacheFolder), null);
    });
}

test("a data folder others can write is made private when Connect is pressed, before the site gives a code", async (t) => {
    const cleanups = [];
    t.after(async () => {
        for (const step of cleanups.reverse()) await step().catch(() => {});
    });
    const site = await startSite({ interval: 1 });
    cleanups.push(() => site.stop());
    const home = await makeHome();
    cleanups.push(() => home.remove());
    const tools = await makeFakeTools(home.root);
    cleanups.push(() => tools.stop());
    await installFakeBrowser(home);
    const dataFolder = path.join(home.env.XDG_DATA_HOME, "com.voxtane.pccheck");
    await mkdir(dataFolder, { recursive: true });
    await chmod(dataFolder, 0o777);

    const app = await launchApp({ home, env: { PATH: tools.path, VOXTANE_SITE_URL: site.url } });
    cleanups.push(() => app.quit());
    // Until then the scan cannot be saved, and the page says why.
    await until(app, "the storage notice", (view) => view.notice?.text?.includes("can be changed by other users"));
    await press(app, messages.en.welcomeCta);
    const linking = await until(app, "the link code", (view) => view.code !== null);
    assert.deepEqual(linking.notice, {
        box: "welcome-notice",
        kind: "ok",
        text: messages.en.dataFolderMadePrivate,
    });
    assert.equal((await stat(dataFolder)).mode & 0o777, 0o700);

    // The approval the site then gives is kept: no token is left behind on the site alone.
    await site.control("approve", { userCode: linking.code });
    await until(app, "the main screen", (view) => view.screen === "main");
    const profile = await app.invoke("get_local_pc_profile");
    assert.equal(profile.value.linked, true, JSON.stringify(profile));
});
