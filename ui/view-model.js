// What the screens show, worked out from the page state without touching the document, so
// that the rules can be checked on their own. `text` is { t(key, vars), size(mb), ago(ms) }
// bound to the current language.

export const EMPTY_LOCAL = Object.freeze({
    snapshot: null,
    lastSyncAt: null,
    account: null,
    linked: false,
    tokenLocation: null,
    tokenHome: null,
    keyring: null,
});

export const DEFAULT_INFO = Object.freeze({ platformName: "Voxtane", siteUrl: "", os: "windows", version: null });

const present = (value) => value !== null && value !== undefined;

// The six hardware tiles. A tile with no value is marked missing (the screen shows
// the `unknown` text); while the first scan runs every tile shows a placeholder bar.
export function specTiles(snapshot, { os, scanning }, text) {
    const s = snapshot ?? {};
    const placeholder = Boolean(scanning) && !snapshot;

    let gpuSub = null;
    if (s.gpuName) {
        const parts = [];
        if (s.gpuVramMb) parts.push(text.t("vram", { value: text.size(s.gpuVramMb) }));
        if (s.gpuVendor) parts.push(s.gpuVendor);
        gpuSub = parts.length ? parts.join(" · ") : null;
    } else if (os !== "windows" && snapshot) {
        // The scan found no graphics card on a system where detection is still partial:
        // say so rather than leave a bare "not detected".
        gpuSub = text.t("gpuNotDetectedOs");
    }

    let cpuSub = null;
    if (s.cpuCores && s.cpuThreads) cpuSub = text.t("cores", { cores: s.cpuCores, threads: s.cpuThreads });
    else if (s.cpuThreads) cpuSub = text.t("threads", { threads: s.cpuThreads });

    const hasFree = present(s.storageFreeMb);
    const storageValue = hasFree
        ? text.t("free", { free: text.size(s.storageFreeMb), total: text.size(s.storageTotalMb) })
        : null;

    const displayValue = s.displayWidth && s.displayHeight ? `${s.displayWidth} × ${s.displayHeight}` : null;

    const tiles = [
        { label: "gpu", icon: "gpu", primary: true, value: s.gpuName, sub: gpuSub },
        { label: "cpu", icon: "cpu", value: s.cpuName, sub: cpuSub },
        { label: "ram", icon: "memory", value: text.size(s.ramMb), sub: null },
        { label: "storage", icon: "storage", value: storageValue, sub: hasFree ? text.t("freeLargest") : null },
        { label: "os", icon: "os", value: s.osName, sub: null },
        {
            label: "display",
            icon: "monitor",
            value: displayValue,
            sub: s.refreshHz ? text.t("refresh", { hz: s.refreshHz }) : null,
        },
    ];
    return tiles.map((tile) => ({
        primary: false,
        ...tile,
        value: tile.value || null,
        missing: !tile.value,
        placeholder,
    }));
}

export function siteWithoutScheme(url) {
    return (url ?? "").replace(/^https?:\/\//, "");
}

// A command failure as a notice. Host rejections (plain text, no code) count as "server".
export function errorNotice(error, siteUrl) {
    const code = error && typeof error === "object" ? error.code : undefined;
    switch (code) {
        case "network":
            return { kind: "error", key: "errNetwork", vars: { site: siteWithoutScheme(siteUrl) } };
        case "revoked":
            return { kind: "warn", key: "errRevoked", vars: {} };
        case "storage":
            return { kind: "error", key: "errStorage", vars: { message: error.message ?? "" } };
        case "no_scan":
            return { kind: "error", key: "errNoScan", vars: {} };
        default:
            return { kind: "error", key: "errServer", vars: {} };
    }
}

// How open_verification and open_site say that no browser could be started: a command
// error (never a host rejection, which is plain text) with the code "server". The page
// only ever asks them for valid paths, so "server" has no other cause there.
export function isBrowserFailure(error) {
    return Boolean(error) && typeof error === "object" && error.code === "server";
}

// The privacy sentence about the token, true to where the program keeps it, or would keep it
// if the PC were linked now (`tokenHome`: the keyring, or the file on a desktop without one).
export function neverSentKey(local) {
    return (local?.tokenHome ?? local?.tokenLocation) === "file" ? "neverBodyFile" : "neverBody";
}

// "asking" while the keyring asks for its password, "unreadable" when it could not be read:
// either way no token was found, and the PC may be linked all the same, so the page shows
// neither screen. Null otherwise.
export function keyringTrouble(local) {
    if (local?.linked) return null;
    return local?.keyring === "asking" || local?.keyring === "unreadable" ? local.keyring : null;
}

export function noticeIcon(kind) {
    return kind === "ok" ? "check" : "alert";
}

// The warning that ends a link for a poll status other than "pending" and "approved".
export function linkEndKey(status) {
    if (status === "denied") return "linkDenied";
    if (status === "expired") return "linkExpired";
    return "linkConsumed";
}

export function discoverPath(locale) {
    return `/${locale}/discover`;
}

// The first character (a whole code point) of the trimmed name, upper-cased; "?" without one.
export function avatarInitial(displayName) {
    const name = (displayName ?? "").trim() || "?";
    return [...name][0].toUpperCase();
}

// refresh_account's answer, keeping the snapshot the page holds: a scan may have finished
// while the account was being refreshed, and its result is newer than the stored one.
export function mergeRefreshed(local, answer) {
    return { ...answer, snapshot: local.snapshot ?? answer.snapshot ?? null };
}

export function scannedAtLine(local, scanning, text) {
    if (local.snapshot) return text.t("scannedAt", { when: text.ago(local.snapshot.scannedAt) });
    return text.t(scanning ? "scanning" : "neverScanned");
}

// The welcome screen's scan status: { icon, text } or null when there is nothing to say.
export function welcomeScanLine(local, scanning, text) {
    if (scanning) return { icon: "loader", text: text.t("scanRunning") };
    if (!local.snapshot) return null;
    const gpu = local.snapshot.gpuName;
    return { icon: "check", text: gpu ? text.t("scanDone", { gpu }) : text.t("scanDoneNoGpu") };
}

// The account card's sync line: { icon, text }, icon null when never synchronised.
export function syncLine(busy, lastSyncAt, text) {
    if (busy === "sync") return { icon: "loader", text: text.t("syncing") };
    if (lastSyncAt) return { icon: "check", text: text.t("syncedAt", { when: text.ago(lastSyncAt) }) };
    return { icon: null, text: text.t("notSynced") };
}

// The update banner: null when hidden, else its icon, text and button caption (null while
// installing, when there is nothing left to press).
export function updateBanner(update, updateState, info, text) {
    if (!update) return null;
    if (updateState === "failed") {
        return { icon: "alert", text: text.t("updateFailed"), button: text.t("updateRetry") };
    }
    if (updateState === "installing") {
        return { icon: "refresh", text: text.t("updateInstalling", { version: update.version }), button: null };
    }
    return {
        icon: "refresh",
        text: text.t("updateAvailable", { version: update.version, current: info?.version ?? "" }),
        button: text.t("updateInstall"),
    };
}
