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
// its `unknown` text); while the first scan runs every tile shows a placeholder bar.
export function specTiles(snapshot, { scanning }, text) {
    const s = snapshot ?? {};
    const placeholder = Boolean(scanning) && !snapshot;

    let gpuSub = null;
    if (s.gpuName) {
        const parts = [];
        if (s.gpuVramMb) parts.push(text.t("vram", { value: text.size(s.gpuVramMb) }));
        if (s.gpuVendor) parts.push(s.gpuVendor);
        gpuSub = parts.length ? parts.join(" · ") : null;
    } else if (snapshot) {
        // A finished scan that names no card found none: say that plainly rather than leave a
        // bare "not detected", which reads as if the program had not looked.
        gpuSub = text.t("gpuNotFound");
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
        unknown: text.t(`${tile.label}Unknown`),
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
// In a Flatpak the keyring is the app's own file, locked by a key from the desktop's keyring.
export function neverSentKey(local, flatpak = false) {
    if ((local?.tokenHome ?? local?.tokenLocation) === "file") return "neverBodyFile";
    return flatpak ? "neverBodyAppKeyring" : "neverBody";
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

// The account card's sync line: { icon, text }, icon null when never synchronised. While the
// newest scan waits for a retry (`pending`), the line says so rather than show an old success.
export function syncLine(busy, lastSyncAt, text, pending = false) {
    if (busy === "sync") return { icon: "loader", text: text.t("syncing") };
    if (pending) {
        if (!lastSyncAt) return { icon: "alert", text: text.t("syncPendingNever") };
        return { icon: "alert", text: text.t("syncPending", { when: text.ago(lastSyncAt) }) };
    }
    if (lastSyncAt) return { icon: "check", text: text.t("syncedAt", { when: text.ago(lastSyncAt) }) };
    return { icon: null, text: text.t("notSynced") };
}

// The update banner: null when hidden, else its icon, text, release notes (plain text, or
// null) and button caption (null when there is nothing to press). A copy that cannot replace
// itself (a package install, a folder it may not write) is told how to get the new version
// instead of being offered an install that would fail; a failed install says why.
export function updateBanner(update, updateState, info, text, failure = null) {
    if (!update) return null;
    const notes = update.notes ? text.t("updateNotes", { notes: update.notes }) : null;
    if (updateState === "failed") {
        const message = failure ? text.t("updateFailedReason", { reason: failure }) : text.t("updateFailed");
        return { icon: "alert", text: message, notes, button: text.t("updateRetry") };
    }
    if (updateState === "installing") {
        return {
            icon: "refresh",
            text: text.t("updateInstalling", { version: update.version }),
            notes: null,
            button: null,
        };
    }
    const current = info?.version ?? "";
    if (update.installable === false && update.channel === "repository") {
        return {
            icon: "refresh",
            text: text.t("updateFromSystem", { version: update.version, current }),
            notes,
            button: null,
        };
    }
    if (update.installable === false) {
        const site = siteWithoutScheme(info?.siteUrl);
        return {
            icon: "refresh",
            text: text.t("updateManual", { version: update.version, current, site }),
            notes,
            button: null,
        };
    }
    return {
        icon: "refresh",
        text: text.t("updateAvailable", { version: update.version, current }),
        notes,
        button: text.t("updateInstall"),
    };
}

// Whether a sync's answer calls for the "graphics card not in our tables" warning: only
// when a card was sent and the site did not know it. Without a card there was nothing to
// recognise, and the tile already says that none was found.
export function gpuUnratedAfterSync(answer, snapshot) {
    return answer?.gpuRecognized === false && Boolean(snapshot?.gpuName);
}

// The text that says a sync went through. Without a graphics card the site has
// nothing to give a verdict on, so the usual promise of one would be untrue.
export function syncSuccessKey(successKey, snapshot) {
    return snapshot?.gpuName ? successKey : `${successKey}NoGpu`;
}

// The reason an install failed, as the program gave it, or null when there is none to show.
export function installFailure(error) {
    const message = error && typeof error === "object" ? error.message : null;
    return typeof message === "string" && message.trim() ? message.trim() : null;
}

// The About dialog's caption for a file the program writes, by the kind app_files names.
const FILE_KEYS = { state: "fileState", token: "fileToken", window: "fileWindow", locale: "fileLocale" };
export function aboutFileKey(kind) {
    return FILE_KEYS[kind] ?? kind;
}
