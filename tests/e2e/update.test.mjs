// Signed updates in the real window: the release-test program (the program
// with the update check on, see tests/e2e/release_test_program.cmake) finds
// version 0.1.2 in a manifest served here on 127.0.0.1, refuses a tampered
// package and keeps running unchanged, then installs the genuine package over
// its own file and restarts into it.
//
// The "new version" is a small script signed with the test key: started by the
// restart, it writes down how it was started. A real new build would report
// itself no better, and would cost a third build of the program.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { copyFile, mkdtemp, readFile, readdir, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { By } from "selenium-webdriver";

import { launchApp } from "./harness.mjs";
import { installLockedProgram, makeRelease, releaseTestSettings, startReleaseSite } from "./release.mjs";

const run = promisify(execFile);

const texts = {
    available: "Version 0.1.2 is available (you have 0.1.1).",
    install: "Install the update",
    // The program's own reason follows the colon: here, the tampered package's signature.
    failed: /^The update could not be installed: \S.*signature/i,
    retry: "Try again",
    notes: "What's new: Test release.",
};

async function waitForFile(file, timeoutMs = 20000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
        const text = await readFile(file, "utf8").catch(() => null);
        if (text !== null) return text;
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${file}`);
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

let settings;
let folder;
let site;
let app;
let release;
const paths = {};

before(async () => {
    settings = await releaseTestSettings();
    folder = await mkdtemp(path.join(tmpdir(), "voxtane-e2e-update-"));
    // The program runs from a copy in a folder of its own, so the install
    // replaces that copy and never the build output.
    paths.programFolder = path.join(folder, "installed");
    paths.program = path.join(paths.programFolder, "voxtane-pc-check");
    paths.marker = path.join(folder, "new-version-started");
    await run("mkdir", ["-p", paths.programFolder, path.join(folder, "release")]);
    await copyFile(settings.program, paths.program);
    await run("chmod", ["755", paths.program]);
    release = await makeRelease(path.join(folder, "release"), settings, paths.marker);
    site = await startReleaseSite(settings.port, release);
});

after(async () => {
    await app?.quit();
    await app?.home.remove();
    await site?.close();
    if (folder) await rm(folder, { recursive: true, force: true });
});

// The banner as the user sees it, read in one go: the page redraws it (and
// the rest) often while the start-up scan runs, so element handles go stale.
async function banner() {
    return app.script(`const banner = document.getElementById('update');
        return {
            shown: !banner.hidden && banner.getClientRects().length > 0,
            text: banner.querySelector('.update-text span')?.textContent ?? null,
            notes: banner.querySelector('.update-notes')?.textContent ?? null,
            whole: banner.textContent,
            button: banner.querySelector('button')?.textContent.trim() ?? null,
        };`);
}

async function waitForBanner(expected) {
    let seen;
    try {
        await app.driver.wait(async () => {
            seen = await banner();
            const textMatches =
                expected.text instanceof RegExp ? expected.text.test(seen.text ?? "") : seen.text === expected.text;
            return (
                seen.shown &&
                textMatches &&
                seen.button === expected.button &&
                (!("notes" in expected) || seen.notes === expected.notes)
            );
        }, 20000);
    } catch (error) {
        assert.fail(`the banner shows ${JSON.stringify(seen)}, expected ${JSON.stringify(expected)}`);
    }
}

// A screenshot for the artifacts once the page has painted what the test saw.
async function screenshot(name) {
    await app.driver.executeAsyncScript(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
    );
    await app.screenshot(name);
}

// A real click on the banner's button, found afresh should a redraw replace it.
async function pressBannerButton() {
    for (let attempt = 0; ; attempt += 1) {
        try {
            await (await app.driver.findElement(By.css("#update button"))).click();
            return;
        } catch (error) {
            if (error.name !== "StaleElementReferenceError" || attempt === 5) throw error;
        }
    }
}

test("the banner offers the newer version, a tampered package is refused, the genuine one restarts into 0.1.2", async () => {
    const original = await readFile(settings.program);
    app = await launchApp({ program: paths.program });
    const startedWith = (await readFile(`/proc/${app.pid}/cmdline`, "utf8")).split("\0").filter(Boolean);

    // The start-up check finds 0.1.2 and the banner names both versions.
    await waitForBanner({ text: texts.available, button: texts.install, notes: texts.notes });
    await screenshot("update-available");

    // A package that is not the signed one: same size, one byte changed.
    const tampered = Buffer.from(release.bytes);
    tampered[Math.floor(tampered.length / 2)] ^= 0x20;
    site.package = tampered;
    await pressBannerButton();
    await waitForBanner({ text: texts.failed, button: texts.retry });
    await screenshot("update-failed");
    assert.equal(site.downloads, 1, "the tampered package was downloaded and refused");
    assert.equal(await app.running(), true);
    assert.equal((await app.invoke("app_info")).value.version, "0.1.1");
    assert.ok((await readFile(paths.program)).equals(original), "the program file is unchanged");
    assert.deepEqual(await readdir(paths.programFolder), ["voxtane-pc-check"]);

    // The genuine package: the retry installs it and the program restarts into it.
    site.package = release.bytes;
    // The install ends by replacing the program, which can happen before the driver has answered
    // the click: the click then fails with the session's connection gone. Whether it was taken
    // shows in what follows: the new program starts and writes its marker.
    await pressBannerButton().catch((error) => {
        if (error.name !== "WebDriverError") throw error;
    });
    const started = (await waitForFile(paths.marker)).split("\n").filter(Boolean);
    assert.equal(site.downloads, 2);
    // The installed file was started, with the arguments the old program had.
    assert.deepEqual(started, [paths.program, ...startedWith.slice(1)]);
    // The old image ended its children (the web view's helpers) before the
    // exec; the new one, which never waits for them, inherited none.
    assert.equal(await readFile(`${paths.marker}.children`, "utf8"), "");
    assert.ok((await readFile(paths.program)).equals(release.bytes), "the program file is the new version");
    assert.equal((await stat(paths.program)).mode & 0o777, 0o755);
    assert.deepEqual(await readdir(paths.programFolder), ["voxtane-pc-check"]);
    // The stand-in ends once it has written; the old program did not live on beside it.
    await app.driver.wait(async () => !(await app.running()), 20000);
});

test("a copy in a folder it cannot write is told where to get the new version, with the notes and no install", async () => {
    const locked = await installLockedProgram("voxtane-e2e-update-locked-");
    const downloadsBefore = site.downloads;
    // The helpers above read `app`: it stands for this copy until the test ends, and the
    // first test's program is handed back to `after` to be ended.
    const firstApp = app;
    let lockedApp;
    try {
        lockedApp = await launchApp({ program: locked.program, env: { VOXTANE_SITE_URL: "http://127.0.0.1:9" } });
        app = lockedApp;
        await waitForBanner({
            text:
                "Version 0.1.2 is available (you have 0.1.1). This copy cannot update itself: add the repository " +
                "from 127.0.0.1:9/desktop to your package manager, and your system's updates will bring it.",
            button: null,
            notes: texts.notes,
        });
        await screenshot("update-not-installable");
        // The same in French: the release notes stay as the publisher wrote them.
        await (await lockedApp.driver.findElement(By.css('[data-lang="fr"]'))).click();
        await waitForBanner({
            text:
                "La version 0.1.2 est disponible (vous avez la 0.1.1). Cette copie ne peut pas se mettre à jour " +
                "elle-même\u00a0: ajoutez le dépôt de 127.0.0.1:9/desktop à votre gestionnaire de paquets, et les " +
                "mises à jour du système l'apporteront.",
            button: null,
            notes: "Nouveautés\u00a0: Test release.",
        });
        // Nothing but the text and the notes: no button, and no stray text in its place.
        const seen = await banner();
        assert.equal(seen.whole, seen.text + seen.notes);
        assert.equal(site.downloads, downloadsBefore, "nothing was downloaded");
        assert.deepEqual(await readdir(locked.folder), ["voxtane-pc-check"]);
    } finally {
        await lockedApp?.quit();
        app = firstApp;
        await lockedApp?.home.remove();
        await locked.remove();
    }
});
