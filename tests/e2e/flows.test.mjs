// Every flow of the page in the real window, against the stand-in site, a real
// Secret Service on a private bus and fake probing tools that describe a known
// PC. Steps that follow one another naturally share one program instance.

import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";

import { DISPLAY_TEXT, GPU_NAME, REFRESH_TEXT } from "./fake-tools.mjs";
import { freePort, stepsOf } from "./harness.mjs";
import { startKeyring } from "./keyring.mjs";
import { press, storedState, until, view } from "./page.mjs";
import { startScenario as startSharedScenario } from "./scenario.mjs";
import { iconShapes } from "../../ui/icons.js";
import { messages } from "../../ui/messages.js";

const EN = {
    connect: "Connect to my account",
    scanning: "Scanning this PC…",
    scanned: `PC scanned: ${GPU_NAME}`,
    linkedOk: "PC added to your account. Game pages now show your verdict.",
    gpuUnrated: "Your graphics card is not in our tables yet, so verdicts will show as unknown for now.",
    revoked: "This PC was unlinked from your account. Link it again to keep syncing.",
    unlinkConfirm: "Unlink this PC? Its profile will be removed from your account.",
    unlinkedOk: "This PC is unlinked, and its profile is gone from your account.",
};
const NBSP = "\u00a0";

let keyring;
before(async () => {
    keyring = await startKeyring();
});
after(async () => {
    await keyring?.stop();
});

// Each scenario's screenshot is named after this file; `env(home)` answers
// variables that replace the scenario's own.
const startScenario = (options) => startSharedScenario({ ...options, name: `flows-${options.name}`, keyring });

const scanDone = (app) => until(app, "the scan to end", (v) => v.scanLine === EN.scanned);

async function startLinking(app) {
    await press(app, EN.connect);
    return until(app, "the link code", (v) => v.code !== null && v.expires !== null);
}

// The countdown is refreshed every second: wait for its text to move on.
async function countdownMovesOn(app, from) {
    return until(app, "the countdown to move on", (v) => v.expires !== null && v.expires !== from);
}

test("first start, linking, later syncs and a revoked token", async (t) => {
    // A slow display tool keeps each scan running long enough to be seen.
    const scenario = await startScenario({ name: "link", delays: { xrandr: 1.5 } });
    t.after(() => scenario.close());
    const { app } = scenario;
    const step = stepsOf(t);
    let userCode;

    await step("the first start shows the welcome screen with the running scan, then its result", async () => {
        const running = await until(app, "the running scan line", (v) => v.scanLine === EN.scanning);
        assert.equal(running.screen, "welcome");
        assert.equal(running.lang, "en");
        assert.equal(running.welcomeTitle, "Connect this PC to your account");
        assert.equal(running.scanLineSpinning, true);
        assert.equal(running.notice, null);

        // The connect button works while the scan runs.
        const linking = await startLinking(app);
        userCode = linking.code;

        const done = await scanDone(app);
        assert.equal(done.scanLineSpinning, false);
        assert.equal(done.code, userCode);
    });

    await step(
        "get_local_pc_profile and scan_pc_hardware answer through the bridge with what state.json holds",
        async () => {
            const local = await app.invoke("get_local_pc_profile");
            assert.equal(local.resolved, true);
            assert.equal(local.value.linked, false);
            assert.equal(local.value.snapshot.gpuName, GPU_NAME);
            assert.deepEqual(local.value.snapshot, (await storedState(scenario.home)).snapshot);

            const scan = await app.invoke("scan_pc_hardware");
            assert.equal(scan.resolved, true);
            const { gpuName, gpuVendor, displayWidth, displayHeight, refreshHz } = scan.value;
            assert.deepEqual(
                { gpuName, gpuVendor, displayWidth, displayHeight, refreshHz },
                { gpuName: GPU_NAME, gpuVendor: "NVIDIA", displayWidth: 2560, displayHeight: 1440, refreshHz: 144 },
            );
            const stored = await storedState(scenario.home);
            assert.deepEqual(stored.snapshot, scan.value);
            assert.equal(stored.account, null);
            assert.equal(stored.lastSyncAt, null);
            assert.ok((await scenario.tools.started()).includes("xrandr"));
        },
    );

    await step("the link code matches the site, counts down, and the browser opened the approval page", async () => {
        const v = await view(app);
        const pending = await scenario.site.pendingCode();
        assert.equal(v.code, pending.userCode);
        assert.equal(pending.locale, "en");
        assert.match(v.expires, /^· Expires in (10:00|9:[0-5]\d)$/);
        assert.deepEqual(v.codeBlock, [
            "Link code",
            "A page opened in your browser. Check that it shows this code, then approve.",
            "Address to open",
            "Waiting for your approval…",
        ]);
        for (const label of ["Open the page again", "Cancel"]) assert.ok(v.buttons.includes(label), label);
        assert.ok(!v.buttons.includes(EN.connect));
        const [opened] = await scenario.browser.opened();
        assert.ok(opened.startsWith(`${scenario.site.url}/`), opened);
        assert.ok(opened.includes(pending.userCode), opened);
        // The address stays on screen beside the code, for a browser other than the default.
        assert.equal(v.verifyAddress, opened);
        await countdownMovesOn(app, v.expires);
    });

    await step("approval shows the main screen with six tiles and linkedOk, the token in the keyring", async () => {
        await scenario.site.control("approve", { userCode });
        const v = await until(app, "the main screen with a notice", (v) => v.screen === "main" && v.notice !== null);
        assert.deepEqual(v.notice, { box: "notice", kind: "ok", text: EN.linkedOk });
        assert.deepEqual(
            v.tiles.map((tile) => tile.label),
            ["Graphics card", "Processor", "Memory", "Storage", "System", "Display"],
        );
        const [gpu, , , , , display] = v.tiles;
        assert.equal(gpu.classes, "spec spec-primary");
        assert.equal(gpu.value, GPU_NAME);
        assert.match(gpu.sub, /NVIDIA$/);
        assert.deepEqual([display.value, display.sub], [DISPLAY_TEXT, REFRESH_TEXT]);
        assert.match(v.account, /Linked to/);
        assert.ok(v.buttons.includes("Browse games") && v.buttons.includes("Unlink this PC"));

        const stored = await storedState(scenario.home);
        assert.equal(typeof stored.account.displayName, "string");
        assert.match(v.account, new RegExp(stored.account.displayName));
        // The stand-in serves its avatar from loopback, a host the page's policy refuses for
        // images: the image fails and the display name's initial takes its place.
        assert.ok(stored.account.avatarUrl.startsWith(scenario.site.url), stored.account.avatarUrl);
        const avatar = await app.driver.wait(async () => {
            const shown = await app.script(`
                const element = document.querySelector('#account .avatar');
                return element && { tag: element.tagName, text: element.textContent };`);
            return shown?.tag === "SPAN" && shown;
        }, 5000);
        assert.equal(avatar.text, [...stored.account.displayName.trim()][0].toUpperCase());
        assert.equal(typeof stored.lastSyncAt, "number");
        const token = await keyring.token(stored.installId);
        assert.ok(token, "a device token in the keyring");
        assert.equal(v.privacyToken, messages.en.neverBody, "the privacy text names the keyring");
        assert.equal((await app.invoke("get_local_pc_profile")).value.tokenLocation, "keyring");
        assert.ok((await scenario.site.get("state")).tokens.includes(token));

        const { deviceFingerprint, ...profile } = await scenario.site.get("last-profile");
        assert.equal(deviceFingerprint, stored.installId);
        assert.deepEqual(profile, stored.snapshot);
    });

    await step("the main screen keeps the account card beside the tiles, below them at 900 px or less", async () => {
        const window = app.driver.manage().window();
        const layoutAt = async (width) => {
            await window.setRect({ width, height: 720 });
            return app.driver.wait(async () => {
                const measured = await app.script(`
                    const box = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
                    return { width: innerWidth, specs: box('#specs'), account: box('aside.account') };`);
                return measured.width === width && measured;
            }, 5000);
        };
        try {
            for (const width of [900, 860]) {
                const { specs, account } = await layoutAt(width);
                assert.ok(account.top >= specs.bottom, `${width}: ${JSON.stringify({ specs, account })}`);
                assert.equal(account.left, specs.left, `${width}`);
            }
        } finally {
            const { specs, account } = await layoutAt(1040);
            assert.ok(account.left >= specs.right && account.top < specs.bottom, JSON.stringify({ specs, account }));
        }
    });

    await step("a rescan sends the profile again quietly; an unknown graphics card brings gpuUnrated", async () => {
        const before = await scenario.site.get("last-profile");
        await scenario.site.control("recognition", { gpu: false });
        await press(app, "Scan again");
        // The scan button stays disabled while its scan runs.
        const rescan = () =>
            app.script(
                'const button = document.getElementById("rescan"); return [button.disabled, button.textContent];',
            );
        const during = await app.driver.wait(async () => {
            const shown = await rescan();
            return shown[0] && shown;
        }, 5000);
        assert.deepEqual(during, [true, "Scanning…"]);
        const v = await until(app, "the gpuUnrated warning", (v) => v.notice?.text === EN.gpuUnrated);
        assert.deepEqual(await rescan(), [false, "Scan again"]);
        assert.deepEqual(v.notice, { box: "notice", kind: "warn", text: EN.gpuUnrated });
        const after = await scenario.site.get("last-profile");
        assert.notEqual(after.scannedAt, before.scannedAt);
        assert.deepEqual(
            (({ deviceFingerprint, ...rest }) => rest)(after),
            (await storedState(scenario.home)).snapshot,
        );
    });

    await step(
        "a token revoked on the site brings back the welcome screen with errRevoked at the next sync",
        async () => {
            const { installId } = await storedState(scenario.home);
            assert.ok((await scenario.site.control("revoke", {})).revoked >= 1);
            await press(app, "Scan again");
            const v = await until(
                app,
                "the welcome screen with a notice",
                (v) => v.screen === "welcome" && v.notice !== null,
            );
            assert.deepEqual(v.notice, { box: "welcome-notice", kind: "warn", text: EN.revoked });
            assert.ok(v.buttons.includes(EN.connect));
            assert.equal(await keyring.token(installId), null);
            const stored = await storedState(scenario.home);
            assert.equal(stored.account, null);
            assert.equal(stored.installId, installId);
        },
    );
});

test("links that end without linking", async (t) => {
    // Codes that expire after 3 seconds, polled every second.
    const scenario = await startScenario({ name: "ends", site: { expiresIn: 3, interval: 1 } });
    t.after(() => scenario.close());
    const step = stepsOf(t);
    await scanDone(scenario.app);

    const cases = [
        {
            name: "denied on the site",
            whileWaiting: (site) => site.control("deny", {}),
            text: "The link was refused on the website.",
        },
        {
            name: "a code already used",
            beforeStart: (site) => site.control("next-poll", { status: "consumed" }),
            text: "This code was already used. Start again.",
        },
        { name: "an expired code", text: "The code expired. Start again." },
    ];
    for (const { name, beforeStart, whileWaiting, text } of cases) {
        await step(`${name} ends the link with its warning`, async () => {
            const { app, site } = scenario;
            await beforeStart?.(site);
            const waiting = await startLinking(app);
            assert.equal(waiting.notice, null, "starting a link clears the last notice");
            await whileWaiting?.(site);
            const v = await until(app, "the link to end", (v) => v.notice !== null);
            assert.deepEqual(v.notice, { box: "welcome-notice", kind: "warn", text });
            assert.equal(v.screen, "welcome");
            assert.equal(v.code, null);
            assert.ok(v.buttons.includes(EN.connect));
        });
    }
});

test("an unreachable site while waiting, approval, unlink", async (t) => {
    const scenario = await startScenario({ name: "unlink", relay: true });
    t.after(() => scenario.close());
    const { app } = scenario;
    const step = stepsOf(t);
    await scanDone(app);

    await step("polling goes on without a notice while the site cannot be reached", async () => {
        const { code } = await startLinking(app);
        scenario.relay.down();
        // Two polls refused: the first failure and the retry after it.
        const deadline = Date.now() + 15000;
        while (scenario.relay.dropped < 2) {
            const v = await view(app);
            assert.equal(v.notice, null, JSON.stringify(v));
            assert.equal(v.code, code);
            assert.ok(Date.now() < deadline, "the program kept polling");
            await new Promise((resolve) => setTimeout(resolve, 100));
        }
        const v = await view(app);
        assert.deepEqual([v.screen, v.notice, v.code], ["welcome", null, code]);
        assert.match(v.expires, /^· Expires in \d+:\d\d$/);

        // Once the site answers again the same code still links.
        scenario.relay.restore();
        await scenario.site.control("recognition", { gpu: false });
        await scenario.site.control("approve", { userCode: code });
        const linked = await until(
            app,
            "the main screen with a notice",
            (v) => v.screen === "main" && v.notice !== null,
        );
        assert.deepEqual(linked.notice, { box: "notice", kind: "warn", text: EN.gpuUnrated });
    });

    await step("unlink asks first; Keep closes the question, Unlink returns to the welcome screen", async () => {
        const { installId } = await storedState(scenario.home);
        const token = await keyring.token(installId);
        assert.ok(token);

        await press(app, "Unlink this PC");
        const asking = await until(app, "the confirmation", (v) => v.account.includes(EN.unlinkConfirm));
        assert.ok(asking.buttons.includes("Unlink") && asking.buttons.includes("Keep"));
        assert.ok(!asking.buttons.includes("Unlink this PC"));

        await press(app, "Keep");
        const kept = await until(app, "the confirmation to close", (v) => !v.account.includes(EN.unlinkConfirm));
        assert.equal(kept.screen, "main");
        assert.ok(kept.buttons.includes("Unlink this PC") && !kept.buttons.includes("Keep"));
        assert.equal(await keyring.token(installId), token);

        await press(app, "Unlink this PC");
        await press(app, "Unlink");
        const v = await until(app, "the welcome screen", (v) => v.screen === "welcome");
        assert.deepEqual(v.notice, { box: "welcome-notice", kind: "ok", text: EN.unlinkedOk });
        assert.equal(v.scanLine, EN.scanned);
        assert.equal(await keyring.token(installId), null);
        assert.ok((await scenario.site.get("state")).revokedTokens.includes(token));
        const stored = await storedState(scenario.home);
        assert.deepEqual([stored.installId, stored.account], [installId, null]);
    });
});

test("French during a link", async (t) => {
    const scenario = await startScenario({ name: "french" });
    t.after(() => scenario.close());
    const { app } = scenario;
    const step = stepsOf(t);
    await scanDone(app);

    await step("switching to French keeps the code and the countdown and changes every text", async () => {
        const english = await startLinking(app);
        await press(app, "FR");
        const v = await until(app, "the French page", (v) => v.lang === "fr");
        assert.equal(v.code, english.code);
        assert.equal(v.welcomeTitle, "Connectez ce PC à votre compte");
        assert.deepEqual(v.codeBlock, [
            "Code de liaison",
            "Une page s'est ouverte dans votre navigateur. Vérifiez qu'elle affiche ce code, puis autorisez.",
            "Adresse à ouvrir",
            "En attente de votre validation…",
        ]);
        assert.match(v.expires, /^· Expire dans (10:00|9:[0-5]\d)$/);
        assert.equal(v.scanLine, `PC analysé${NBSP}: ${GPU_NAME}`);
        for (const label of ["Rouvrir la page", "Annuler"]) assert.ok(v.buttons.includes(label), label);
        assert.equal(await app.script("return document.title"), "Voxtane");
        assert.equal(await app.script('return localStorage.getItem("locale")'), "fr");

        // Every fixed text holds its French version, shown or hidden, and no English text is left on screen.
        const fixed = await app.script(
            'return [...document.querySelectorAll("[data-t]")].map((e) => [e.dataset.t, e.textContent]);',
        );
        assert.ok(fixed.length > 10, `${fixed.length} fixed texts`);
        for (const [key, text] of fixed) assert.equal(text, messages.fr[key], key);
        const shown = await app.script("return document.body.innerText");
        for (const [key, english] of Object.entries(messages.en)) {
            for (const piece of english.split(/\{\w+\}/)) {
                if (piece.trim().length >= 8 && !messages.fr[key].includes(piece))
                    assert.ok(!shown.includes(piece), `English text of ${key} still shown: ${piece}`);
            }
        }
        await countdownMovesOn(app, v.expires);
    });

    await step("the link goes on in French and the games button opens /fr/discover", async () => {
        const { code } = await view(app);
        await scenario.site.control("approve", { userCode: code });
        const v = await until(app, "the main screen with a notice", (v) => v.screen === "main" && v.notice !== null);
        assert.deepEqual(v.notice, {
            box: "notice",
            kind: "ok",
            text: "PC ajouté à votre compte. Les fiches de jeu affichent maintenant votre verdict.",
        });
        assert.deepEqual(
            v.tiles.map((tile) => tile.label),
            ["Carte graphique", "Processeur", "Mémoire", "Stockage", "Système", "Écran"],
        );
        assert.match(v.account, /Lié à/);
        await press(app, "Parcourir les jeux");
        const opened = await scenario.browser.opened({ count: 2 });
        assert.equal(opened[1], `${scenario.site.url}/fr/discover`);
    });
});

// The visible notice as drawn: its classes, its colour and its icon's shapes.
async function noticeLook(app) {
    return JSON.parse(
        await app.script(`
            const box = ['welcome-notice', 'notice'].map((id) => document.getElementById(id)).find((e) => !e.hidden);
            const svg = box.firstElementChild;
            return JSON.stringify({
                className: box.className,
                color: getComputedStyle(box).color,
                icon: svg.tagName === 'svg'
                    ? [...svg.children].map((shape) => [
                          shape.tagName,
                          Object.fromEntries([...shape.attributes].map((a) => [a.name, a.value])),
                      ])
                    : null,
            });`),
    );
}

// The error style of styles.css (.notice-error) and the alert icon.
const ERROR_LOOK = { className: "notice notice-error", color: "rgb(242, 195, 186)", icon: iconShapes.alert };

test("a data folder that cannot be created still opens the window, with the storage notice", async (t) => {
    // XDG_DATA_HOME names a file: no folder can be made inside it.
    const scenario = await startScenario({
        name: "storage",
        env: async (home) => {
            const file = path.join(home.root, "not-a-folder");
            await writeFile(file, "a file\n");
            return { XDG_DATA_HOME: file };
        },
    });
    t.after(() => scenario.close());
    const { app } = scenario;
    const [window] = await app.windows();
    assert.equal(window?.title, "Voxtane PC Check");
    const v = await until(app, "a notice", (v) => v.notice !== null);
    assert.equal(v.screen, "welcome");
    // The system's own text for the refused folder.
    assert.deepEqual(v.notice, {
        box: "welcome-notice",
        kind: "error",
        text: "Could not save on this computer: Not a directory",
    });
    assert.deepEqual(await noticeLook(app), ERROR_LOOK);
});

test("a site that does not answer: Connect shows errNetwork naming the site without its scheme", async (t) => {
    const port = await freePort();
    const scenario = await startScenario({
        name: "offline",
        env: () => ({ VOXTANE_SITE_URL: `http://127.0.0.1:${port}` }),
    });
    t.after(() => scenario.close());
    const { app } = scenario;
    await scanDone(app);
    await press(app, EN.connect);
    const v = await until(app, "a notice", (v) => v.notice !== null);
    assert.deepEqual(v.notice, {
        box: "welcome-notice",
        kind: "error",
        text: `Cannot reach 127.0.0.1:${port}. Check your connection and try again.`,
    });
    assert.deepEqual(await noticeLook(app), ERROR_LOOK);
    assert.equal(v.code, null);
    assert.ok(v.buttons.includes(EN.connect));
});

test("closing the window during a scan ends the program at once with status 0", async () => {
    // The display tool hangs until the scan's 3 s limit kills it: a program
    // that waited for its scan would end seconds after the close.
    const scenario = await startScenario({ name: "close", delays: { xrandr: 60 }, recordExitStatus: true });
    try {
        const { app, tools } = scenario;
        await until(app, "the running scan line", (v) => v.scanLine === EN.scanning);
        while (!(await tools.started()).includes("xrandr")) await new Promise((resolve) => setTimeout(resolve, 50));
        const closed = Date.now();
        await app.driver.close();
        assert.equal(await app.exitStatus(), 0);
        const took = Date.now() - closed;
        // A program that waited would end when the tool is killed, 3 s after it started and
        // so well over 2.5 s after the close; a loaded machine may still need a second or
        // two to tear the window down.
        assert.ok(took < 2500, `the program ended ${took} ms after the close`);
        assert.equal(await app.running(), false);
    } finally {
        await scenario.close();
    }
});
