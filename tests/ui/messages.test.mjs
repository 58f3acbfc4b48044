import { test } from "node:test";
import assert from "node:assert/strict";

import { messages, t, pickLocale, readStoredLocale, saveLocale, size, ago, countdown } from "../../ui/messages.js";

const NBSP = "\u00a0";
const NNBSP = "\u202f";

test("both tables have the same 110 keys", () => {
    const en = Object.keys(messages.en).sort();
    const fr = Object.keys(messages.fr).sort();
    assert.equal(en.length, 110);
    assert.deepEqual(fr, en);
    for (const locale of ["en", "fr"]) {
        for (const [key, value] of Object.entries(messages[locale])) {
            assert.equal(typeof value, "string", `${locale}.${key}`);
            assert.ok(value.length > 0, `${locale}.${key}`);
        }
    }
});

test("French typography: no-break space before colon and question mark, one-character ellipsis", () => {
    for (const key of ["scanDone", "gpuUnrated", "unlinkConfirm", "sentBody", "errStorage"]) {
        assert.match(messages.fr[key], new RegExp(`${NBSP}[:?]`), key);
    }
    for (const locale of ["en", "fr"]) {
        for (const [key, value] of Object.entries(messages[locale])) {
            assert.doesNotMatch(value, / [:?]/, `${locale}.${key} has a plain space before : or ?`);
            assert.doesNotMatch(value, /\.\.\./, `${locale}.${key} uses three dots`);
            assert.doesNotMatch(value, /[\u2018\u2019]/, `${locale}.${key} uses a typographic apostrophe`);
        }
    }
    assert.equal(messages.en.scanning, "Scanning\u2026");
    assert.equal(messages.fr.scanDone, `PC analysé${NBSP}: {gpu}`);
});

test("t fills placeholders literally, in both languages", () => {
    assert.equal(t("en", "cores", { cores: 8, threads: 16 }), "8 cores, 16 threads");
    assert.equal(t("fr", "cores", { cores: 8, threads: 16 }), "8 cœurs, 16 threads");
    // Replacement text is not a pattern: "$&" and "$1" stay as they are.
    assert.equal(t("en", "scanDone", { gpu: "$& $1 $$" }), "PC scanned: $& $1 $$");
    // A value that looks like a placeholder the call does not name stays as written.
    assert.equal(t("en", "scanDone", { gpu: "{x}" }), "PC scanned: {x}");
    // Every occurrence is replaced; unnamed placeholders are left alone.
    assert.equal(t("en", "free", { free: "1 GB" }), "1 GB free of {total}");
    // Numbers are written in plain decimal, never grouped.
    assert.equal(t("fr", "minutesAgo", { n: 1234567 }), "il y a 1234567 min");
    assert.equal(
        t("en", "updateAvailable", { version: "0.2.0", current: "" }),
        "Version 0.2.0 is available (you have ).",
    );
    assert.equal(t("en", "title"), "Your PC");
});

test("t falls back to English, then to the key", () => {
    const saved = messages.fr.cancel;
    delete messages.fr.cancel;
    try {
        assert.equal(t("fr", "cancel"), "Cancel");
    } finally {
        messages.fr.cancel = saved;
    }
    assert.equal(t("fr", "noSuchKey"), "noSuchKey");
    assert.equal(t("fr", "toString"), "toString");
    assert.equal(t("de", "cancel"), "Cancel");
});

test("pickLocale: a saved en/fr wins, anything else defers to the preferred language", () => {
    const cases = [
        [["fr", "en-US"], "fr"],
        [["en", "fr-FR"], "en"],
        [["de", "fr-CA"], "fr"],
        [["de", "es-ES"], "en"],
        [[null, "FR-ca"], "fr"],
        [[null, "fr"], "fr"],
        [[null, "es-ES"], "en"],
        [[null, ""], "en"],
        [[null, undefined], "en"],
        [["FR", "en"], "en"],
    ];
    for (const [[stored, preferred], expected] of cases) {
        assert.equal(pickLocale(stored, preferred), expected, `${stored} / ${preferred}`);
    }
});

test("pickLocale reads local storage and the preferred language by default", (context) => {
    const storage = new Map();
    const fakeStorage = {
        getItem: (key) => (storage.has(key) ? storage.get(key) : null),
        setItem: (key, value) => storage.set(key, String(value)),
    };
    const descriptorStorage = Object.getOwnPropertyDescriptor(globalThis, "localStorage");
    const descriptorNavigator = Object.getOwnPropertyDescriptor(globalThis, "navigator");
    context.after(() => {
        if (descriptorStorage) Object.defineProperty(globalThis, "localStorage", descriptorStorage);
        else delete globalThis.localStorage;
        if (descriptorNavigator) Object.defineProperty(globalThis, "navigator", descriptorNavigator);
        else delete globalThis.navigator;
    });
    Object.defineProperty(globalThis, "localStorage", { value: fakeStorage, configurable: true, writable: true });
    Object.defineProperty(globalThis, "navigator", { value: { language: "fr-BE" }, configurable: true });

    assert.equal(pickLocale(), "fr");
    saveLocale("en");
    assert.equal(storage.get("locale"), "en");
    assert.equal(pickLocale(), "en");

    // Storage that throws is treated as empty, and saving into it fails silently.
    Object.defineProperty(globalThis, "localStorage", {
        get() {
            throw new Error("SecurityError");
        },
        configurable: true,
    });
    assert.equal(readStoredLocale(), null);
    assert.doesNotThrow(() => saveLocale("fr"));
    assert.equal(pickLocale(), "fr");
});

test("size on the unit boundaries", () => {
    const cases = [
        [0, "0 MB", "0 MB"],
        [512, "512 MB", "512 MB"],
        [1023, "1023 MB", "1023 MB"],
        [1024, "1 GB", "1 Go"],
        [1536, "2 GB", "2 Go"],
        [16384, "16 GB", "16 Go"],
        [1048575, "1,024 GB", `1${NNBSP}024 Go`],
        [1048576, "1 TB", "1 To"],
        [1572864, "1.5 TB", "1,5 To"],
        [1048576 * 2 + 1048576 * 0.04, "2 TB", "2 To"],
        [1048576 * 2 + 1048576 * 0.05, "2.1 TB", "2,1 To"],
        [1048576 * 1500, "1,500 TB", `1${NNBSP}500 To`],
    ];
    for (const [mb, en, fr] of cases) {
        assert.equal(size("en", mb), en, `en ${mb}`);
        assert.equal(size("fr", mb), fr, `fr ${mb}`);
    }
    assert.equal(size("en", null), "");
    assert.equal(size("fr", undefined), "");
});

test("ago on the minute, hour and day boundaries", () => {
    // Built in local time: the date shown from 24 hours on is the local calendar date.
    const now = new Date(2026, 11, 12, 12, 0, 0).getTime();
    const seconds = (s) => now - s * 1000;
    const cases = [
        [seconds(-30), "just now", "à l'instant"],
        [seconds(0), "just now", "à l'instant"],
        [seconds(59), "just now", "à l'instant"],
        [seconds(60), "1 min ago", "il y a 1 min"],
        [seconds(59 * 60 + 59), "59 min ago", "il y a 59 min"],
        [seconds(60 * 60), "1 h ago", "il y a 1 h"],
        [seconds(2 * 3600 + 59 * 60), "2 h ago", "il y a 2 h"],
        [seconds(23 * 3600 + 59 * 60 + 59), "23 h ago", "il y a 23 h"],
    ];
    for (const [ms, en, fr] of cases) {
        assert.equal(ago("en", ms, now), en, `en ${now - ms}`);
        assert.equal(ago("fr", ms, now), fr, `fr ${now - ms}`);
    }
    assert.equal(ago("en", null, now), "");
    assert.equal(ago("en", 0, now), "");

    // From 24 hours on, the calendar date in the local time zone.
    const dayBefore = new Date(2026, 11, 11, 12, 0, 0).getTime();
    assert.equal(ago("en", dayBefore, now), "Dec 11, 2026");
    assert.equal(ago("fr", dayBefore, now), "11 déc. 2026");
});

// The page writes sizes and dates by hand, to keep ICU's formatting out of the web process;
// it must write them as Intl would in both languages: every month, and the roundings and
// groupings where a hand-written formatter could slip.
test("sizes and dates read as Intl writes them", () => {
    const tags = { en: "en-US", fr: "fr-FR" };
    const tenths = [1, 1.04, 1.05, 1.25, 1.45, 1.95, 9.96, 999.95, 1000, 9999.5, 123456.75, 2 ** 40 / 3];
    for (const locale of ["en", "fr"]) {
        const number = new Intl.NumberFormat(tags[locale], { maximumFractionDigits: 1 });
        const unit = locale === "fr" ? "To" : "TB";
        for (const tb of tenths) assert.equal(size(locale, tb * 1048576), `${number.format(tb)} ${unit}`, `${tb}`);

        const date = new Intl.DateTimeFormat(tags[locale], { day: "numeric", month: "short", year: "numeric" });
        const now = new Date(2027, 0, 1).getTime();
        for (let month = 0; month < 12; month += 1) {
            const ms = new Date(2026, month, month + 9, 8, 0, 0).getTime();
            assert.equal(ago(locale, ms, now), date.format(ms), `${locale} ${month}`);
        }
    }
});

test("countdown writes minutes and two-digit seconds", () => {
    const cases = [
        [-5000, "0:00"],
        [0, "0:00"],
        [400, "0:00"],
        [5000, "0:05"],
        [9580, "0:10"],
        [9499, "0:09"],
        [598000, "9:58"],
        [61499, "1:01"],
        [61500, "1:02"],
        [900000, "15:00"],
        [3600000, "60:00"],
    ];
    for (const [ms, expected] of cases) assert.equal(countdown(ms), expected, String(ms));
});
