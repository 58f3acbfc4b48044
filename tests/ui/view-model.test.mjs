import { test } from "node:test";
import assert from "node:assert/strict";

import { t, size, ago } from "../../ui/messages.js";
import {
    specTiles,
    errorNotice,
    avatarInitial,
    linkEndKey,
    discoverPath,
    mergeRefreshed,
    scannedAtLine,
    welcomeScanLine,
    syncLine,
    updateBanner,
    gpuUnratedAfterSync,
    installFailure,
    siteWithoutScheme,
    neverSentKey,
    isBrowserFailure,
} from "../../ui/view-model.js";

const NOW = Date.UTC(2026, 11, 12, 12, 0, 0);
const textFor = (locale) => ({
    t: (key, vars) => t(locale, key, vars),
    size: (mb) => size(locale, mb),
    ago: (ms) => ago(locale, ms, NOW),
});
const en = textFor("en");
const fr = textFor("fr");

const fullSnapshot = {
    gpuName: "Radeon RX 7800 XT",
    gpuVendor: "AMD",
    gpuVramMb: 16384,
    cpuName: "Ryzen 7 7700",
    cpuCores: 8,
    cpuThreads: 16,
    ramMb: 32768,
    storageFreeMb: 512000,
    storageTotalMb: 1907729,
    osName: "Debian GNU/Linux 12",
    displayWidth: 2560,
    displayHeight: 1440,
    refreshHz: 144,
    scannedAt: NOW - 5 * 60_000,
};

const summary = (tiles) => tiles.map(({ label, value, sub, missing }) => ({ label, value, sub, missing }));

test("tiles from a full snapshot, in order, in both languages", () => {
    const tiles = specTiles(fullSnapshot, { os: "linux", scanning: false }, en);
    assert.deepEqual(
        tiles.map((tile) => [tile.label, tile.icon, tile.primary]),
        [
            ["gpu", "gpu", true],
            ["cpu", "cpu", false],
            ["ram", "memory", false],
            ["storage", "storage", false],
            ["os", "os", false],
            ["display", "monitor", false],
        ],
    );
    assert.deepEqual(summary(tiles), [
        { label: "gpu", value: "Radeon RX 7800 XT", sub: "16 GB VRAM · AMD", missing: false },
        { label: "cpu", value: "Ryzen 7 7700", sub: "8 cores, 16 threads", missing: false },
        { label: "ram", value: "32 GB", sub: null, missing: false },
        { label: "storage", value: "500 GB free of 1.8 TB", sub: "Drive with the most free space", missing: false },
        { label: "os", value: "Debian GNU/Linux 12", sub: null, missing: false },
        { label: "display", value: "2560 × 1440", sub: "144 Hz", missing: false },
    ]);
    const french = summary(specTiles(fullSnapshot, { os: "linux", scanning: false }, fr));
    assert.equal(french[0].sub, "16 Go de VRAM · AMD");
    assert.equal(french[1].sub, "8 cœurs, 16 threads");
    assert.equal(french[3].value, "500 Go libres sur 1,8 To");
    assert.ok(tiles.every((tile) => !tile.placeholder));
});

test("tile sub-lines drop what is missing or zero", () => {
    const cases = [
        [{ gpuName: "GPU", gpuVramMb: 0, gpuVendor: "Intel" }, "gpu", "Intel"],
        [{ gpuName: "GPU", gpuVramMb: 8192 }, "gpu", "8 GB VRAM"],
        [{ gpuName: "GPU" }, "gpu", null],
        [{ cpuName: "CPU", cpuCores: 0, cpuThreads: 4 }, "cpu", "4 threads"],
        [{ cpuName: "CPU", cpuCores: 4, cpuThreads: 0 }, "cpu", null],
        [{ cpuName: "CPU" }, "cpu", null],
        [{ displayWidth: 1920, displayHeight: 1080, refreshHz: 0 }, "display", null],
        [{ displayWidth: 1920, displayHeight: 1080, refreshHz: 59.95 }, "display", "59.95 Hz"],
        [{ storageFreeMb: 0, storageTotalMb: 1024 }, "storage", "Drive with the most free space"],
    ];
    for (const [snapshot, label, expected] of cases) {
        const tile = specTiles(snapshot, { os: "linux", scanning: false }, en).find((x) => x.label === label);
        assert.equal(tile.sub, expected, JSON.stringify(snapshot));
    }
    const storage = specTiles({ storageFreeMb: 0, storageTotalMb: 1024 }, { os: "linux" }, en)[3];
    assert.equal(storage.value, "0 MB free of 1 GB");
});

test("missing values are marked, and a scan that found no graphics card says so on any system", () => {
    const snapshot = { scannedAt: NOW, displayWidth: 1920, displayHeight: 0 };
    for (const os of ["linux", "windows"]) {
        const tiles = specTiles(snapshot, { os, scanning: false }, en);
        assert.ok(tiles.every((tile) => tile.missing && tile.value === null));
        assert.equal(tiles[0].sub, "No graphics card was found on this PC.");
    }
    assert.equal(
        specTiles(snapshot, { scanning: false }, fr)[0].sub,
        "Aucune carte graphique n'a été trouvée sur ce PC.",
    );
    // Each tile's text agrees with its name: "carte graphique" and "mémoire"
    // are feminine, the others masculine.
    const unknownTexts = (text) => Object.fromEntries(specTiles(snapshot, {}, text).map((x) => [x.label, x.unknown]));
    assert.deepEqual(unknownTexts(fr), {
        gpu: "Non détectée",
        cpu: "Non détecté",
        ram: "Non détectée",
        storage: "Non détecté",
        os: "Non détecté",
        display: "Non détecté",
    });
    assert.ok(Object.values(unknownTexts(en)).every((text) => text === "Not detected"));
    // Without any snapshot there is nothing to explain yet.
    assert.equal(specTiles(null, { os: "linux", scanning: false }, en)[0].sub, null);
});

test("placeholder bars only while the first scan runs", () => {
    assert.ok(specTiles(null, { os: "linux", scanning: true }, en).every((tile) => tile.placeholder));
    assert.ok(specTiles(fullSnapshot, { os: "linux", scanning: true }, en).every((tile) => !tile.placeholder));
    assert.ok(specTiles(null, { os: "linux", scanning: false }, en).every((tile) => !tile.placeholder));
});

test("errors become notices by code; anything without a code is a server error", () => {
    const site = "https://voxtane.example";
    const cases = [
        [{ code: "network", message: "timeout" }, "error", "errNetwork", { site: "voxtane.example" }],
        [{ code: "revoked", message: "Device token revoked" }, "warn", "errRevoked", {}],
        [{ code: "storage", message: "disk full" }, "error", "errStorage", { message: "disk full" }],
        [{ code: "storage" }, "error", "errStorage", { message: "" }],
        [{ code: "no_scan", message: "Scan first" }, "error", "errNoScan", {}],
        [{ code: "no_link", message: "No link in progress" }, "error", "errServer", {}],
        [{ code: "not_linked", message: "Link first" }, "error", "errServer", {}],
        [{ code: "server", message: "HTTP 500" }, "error", "errServer", {}],
        ["Unknown command", "error", "errServer", {}],
        [undefined, "error", "errServer", {}],
        [new Error("boom"), "error", "errServer", {}],
    ];
    for (const [error, kind, key, vars] of cases) {
        assert.deepEqual(errorNotice(error, site), { kind, key, vars }, JSON.stringify(error));
    }
    assert.equal(
        t("en", "errNetwork", errorNotice({ code: "network" }, "http://127.0.0.1:8080").vars),
        "Cannot reach 127.0.0.1:8080. Check your connection and try again.",
    );
    assert.equal(siteWithoutScheme(""), "");
    assert.equal(siteWithoutScheme("ftp://x"), "ftp://x");
});

test("poll statuses that end a link, and the games path", () => {
    assert.equal(linkEndKey("denied"), "linkDenied");
    assert.equal(linkEndKey("expired"), "linkExpired");
    assert.equal(linkEndKey("consumed"), "linkConsumed");
    assert.equal(linkEndKey(undefined), "linkConsumed");
    assert.equal(discoverPath("fr"), "/fr/discover");
    assert.equal(discoverPath("en"), "/en/discover");
});

test("avatar initial", () => {
    const cases = [
        ["  ada lovelace ", "A"],
        ["élodie", "É"],
        ["", "?"],
        ["   ", "?"],
        [null, "?"],
        [undefined, "?"],
        ["\u{1F600}x", "\u{1F600}"],
    ];
    for (const [name, expected] of cases) assert.equal(avatarInitial(name), expected, String(name));
});

test("the refreshed account keeps the page's snapshot when it has one", () => {
    const answer = { snapshot: { gpuName: "old" }, lastSyncAt: 5, account: { displayName: "A" }, linked: true };
    assert.deepEqual(mergeRefreshed({ snapshot: { gpuName: "new" } }, answer), {
        ...answer,
        snapshot: { gpuName: "new" },
    });
    assert.deepEqual(mergeRefreshed({ snapshot: null }, answer), answer);
});

test("status lines", () => {
    assert.equal(scannedAtLine({ snapshot: fullSnapshot }, false, en), "Scanned 5 min ago");
    assert.equal(scannedAtLine({ snapshot: fullSnapshot }, true, fr), "Analysé il y a 5 min");
    assert.equal(scannedAtLine({ snapshot: null }, true, en), "Scanning…");
    assert.equal(scannedAtLine({ snapshot: null }, false, en), "Not scanned yet");

    assert.deepEqual(welcomeScanLine({ snapshot: null }, true, en), { icon: "loader", text: "Scanning this PC…" });
    assert.deepEqual(welcomeScanLine({ snapshot: fullSnapshot }, false, fr), {
        icon: "check",
        text: "PC analysé\u00a0: Radeon RX 7800 XT",
    });
    assert.deepEqual(welcomeScanLine({ snapshot: { scannedAt: 1 } }, false, en), { icon: "check", text: "PC scanned" });
    assert.equal(welcomeScanLine({ snapshot: null }, false, en), null);

    assert.deepEqual(syncLine("sync", NOW, en), { icon: "loader", text: "Sending…" });
    assert.deepEqual(syncLine(null, NOW - 30_000, en), { icon: "check", text: "Sent just now" });
    assert.deepEqual(syncLine("unlink", null, fr), { icon: null, text: "Pas encore envoyé" });
});

test("update banner by state, installability and failure", () => {
    const update = { version: "0.2.0", notes: "" };
    const info = { version: "0.1.1", siteUrl: "https://voxtane.example" };
    assert.equal(updateBanner(null, "idle", info, en), null);
    const cases = [
        {
            name: "offered",
            args: [update, "idle", info, en],
            banner: {
                icon: "refresh",
                text: "Version 0.2.0 is available (you have 0.1.1).",
                notes: null,
                button: "Install the update",
            },
        },
        {
            name: "offered, with notes kept as plain text",
            args: [{ ...update, notes: "Faster <b>scans</b>", installable: true }, "idle", info, fr],
            banner: {
                icon: "refresh",
                text: "La version 0.2.0 est disponible (vous avez la 0.1.1).",
                notes: "Nouveautés\u00a0: Faster <b>scans</b>",
                button: "Installer la mise à jour",
            },
        },
        {
            name: "a copy that cannot replace itself is told where to get it, with no button",
            args: [{ ...update, notes: "Fixes.", installable: false, channel: "manual" }, "idle", info, en],
            banner: {
                icon: "refresh",
                text:
                    "Version 0.2.0 is available (you have 0.1.1). This copy cannot update itself: add the " +
                    "repository from voxtane.example/desktop to your package manager, and your system's updates " +
                    "will bring it.",
                notes: "What's new: Fixes.",
                button: null,
            },
        },
        {
            name: "a package whose repository is set up is left to the system's updates",
            args: [{ ...update, installable: false, channel: "repository" }, "idle", info, fr],
            banner: {
                icon: "refresh",
                text: "La version 0.2.0 est disponible (vous avez la 0.1.1). Les mises à jour du système l'apporteront.",
                notes: null,
                button: null,
            },
        },
        {
            name: "installing",
            args: [update, "installing", info, fr],
            banner: {
                icon: "refresh",
                text: "Installation de la version 0.2.0… l'application redémarre toute seule.",
                notes: null,
                button: null,
            },
        },
        {
            name: "failed with the program's reason",
            args: [update, "failed", info, en, "Cannot write to the program's folder /opt/x (Permission denied)."],
            banner: {
                icon: "alert",
                text: "The update could not be installed: Cannot write to the program's folder /opt/x (Permission denied).",
                notes: null,
                button: "Try again",
            },
        },
        {
            name: "failed without a reason",
            args: [update, "failed", info, en],
            banner: {
                icon: "alert",
                text: "The update could not be installed. Check your connection and try again.",
                notes: null,
                button: "Try again",
            },
        },
    ];
    for (const { name, args, banner } of cases) assert.deepEqual(updateBanner(...args), banner, name);
    assert.equal(updateBanner(update, "idle", {}, en).text, "Version 0.2.0 is available (you have ).");
    assert.equal(installFailure({ code: "network", message: "  why  " }), "why");
    for (const none of [{ code: "network" }, { code: "network", message: " " }, "text", undefined])
        assert.equal(installFailure(none), null, JSON.stringify(none));
});

test("the unrated-card warning needs a card that was sent", () => {
    assert.equal(gpuUnratedAfterSync({ gpuRecognized: false }, { gpuName: "GPU A" }), true);
    assert.equal(gpuUnratedAfterSync({ gpuRecognized: true }, { gpuName: "GPU A" }), false);
    assert.equal(gpuUnratedAfterSync({ gpuRecognized: false }, { gpuName: null }), false);
    assert.equal(gpuUnratedAfterSync({ gpuRecognized: false }, null), false);
});

test("the token sentence follows where the token is kept", () => {
    // [local state, in a Flatpak, sentence]
    const cases = [
        [{ linked: true, tokenLocation: "file" }, false, "neverBodyFile"],
        [{ linked: true, tokenLocation: "keyring" }, false, "neverBody"],
        [{ linked: false, tokenLocation: null }, false, "neverBody"],
        [undefined, false, "neverBody"],
        // Before linking, the sentence follows where the token would go.
        [{ linked: false, tokenLocation: null, tokenHome: "file" }, false, "neverBodyFile"],
        [{ linked: false, tokenLocation: null, tokenHome: "keyring" }, false, "neverBody"],
        // In a Flatpak, libsecret's keyring is the app's own file; the fallback file stays the file.
        [{ linked: true, tokenLocation: "keyring" }, true, "neverBodyAppKeyring"],
        [{ linked: false, tokenLocation: null, tokenHome: "keyring" }, true, "neverBodyAppKeyring"],
        [{ linked: true, tokenLocation: "file" }, true, "neverBodyFile"],
        [{ linked: false, tokenLocation: null, tokenHome: "file" }, true, "neverBodyFile"],
    ];
    for (const [local, flatpak, sentence] of cases) {
        assert.equal(neverSentKey(local, flatpak), sentence, JSON.stringify({ local, flatpak }));
    }
});

test("only a command error with the code server counts as a browser that could not be opened", () => {
    assert.equal(isBrowserFailure({ code: "server", message: "Operation not supported" }), true);
    for (const other of [{ code: "no_link", message: "No link in progress" }, "host rejection", null, undefined])
        assert.equal(isBrowserFailure(other), false, JSON.stringify(other));
});
