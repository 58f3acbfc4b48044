// An accessibility audit of every screen and state in the real window, with
// the standard axe-core engine run inside the page, in English and in French,
// at 1040 × 720 and at 860 × 720 (the one-column layout). Any violation of the
// WCAG 2.0, 2.1 and 2.2 A/AA rules fails the test and is printed with its rule,
// the elements and the help text.
//
// The release-test program is used, so the update banner can be audited too:
// it finds version 0.1.2 at start-up on the release site served here, and
// every package it downloads is refused (one byte changed), so it never
// replaces itself.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { after, before, describe, test } from "node:test";

import { GPU_NAME } from "./fake-tools.mjs";
import { launchApp, startSessionBus } from "./harness.mjs";
import { startKeyring } from "./keyring.mjs";
import { press, until, view } from "./page.mjs";
import { installLockedProgram, startRefusedRelease } from "./release.mjs";
import { startScenario } from "./scenario.mjs";
import { messages } from "../../ui/messages.js";

const AXE_SOURCE = await readFile(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];
const SIZES = [1040, 860];
const LANGUAGES = [
    { lang: "en", button: "EN" },
    { lang: "fr", button: "FR" },
];

// The page's background is a faint amber glow over graphite, and the primary
// tile has an amber gradient: axe cannot measure contrast over a gradient (it
// leaves such text "incomplete"). For the run each gives way to its brightest
// colour (graphite under 9 % amber; amber at 13 %), the worst case for the
// page's light text, so every text is measured.
const GLOW_PEAK = "rgb(42, 34, 27)";
const TILE_PEAK = "rgba(230, 138, 69, 0.13)";

// Runs axe in the page. WebDriver scripts run outside the page's content
// security policy, so the engine goes in that way and the program's policy
// stays as it is. Answers the violations, and the texts whose contrast could
// not be measured, reduced to what a reader needs.
async function axe(app) {
    if ((await app.script("return typeof window.axe")) !== "object") {
        await app.script(`${AXE_SOURCE}\nreturn typeof window.axe;`);
    }
    const answer = JSON.parse(
        await app.driver.executeAsyncScript(
            `const done = arguments[arguments.length - 1];
             const flattened = [
                 [document.body, '${GLOW_PEAK}'],
                 ...[...document.querySelectorAll('.spec-primary')].map((tile) => [tile, '${TILE_PEAK}']),
             ];
             for (const [element, colour] of flattened) element.style.background = colour;
             // From the top, so the sticky top bar covers nothing.
             window.scrollTo(0, 0);
             const brief = (rule) => ({
                 id: rule.id,
                 impact: rule.impact,
                 help: rule.help,
                 helpUrl: rule.helpUrl,
                 nodes: rule.nodes.map((node) => ({
                     target: node.target,
                     html: node.html,
                     why: node.failureSummary ?? node.any.map((check) => check.message).join('; '),
                 })),
             });
             // A fade still running (a button just enabled, say) is measured at its end,
             // the colours the user is left with; only the spinners run for ever.
             const settling = document
                 .getAnimations()
                 .filter((animation) => animation.effect?.getComputedTiming().iterations !== Infinity)
                 .map((animation) => animation.finished.catch(() => {}));
             Promise.all(settling)
                 .then(() => window.axe.run(document, { runOnly: { type: 'tag', values: ${JSON.stringify(TAGS)} } }))
                 .then(
                     (results) => done(JSON.stringify({
                         violations: results.violations.map(brief),
                         unmeasured: results.incomplete.filter((rule) => rule.id === 'color-contrast').map(brief),
                     })),
                     (error) => done(JSON.stringify({ error: String(error && error.stack || error) })),
                 )
                 .finally(() => {
                     for (const [element] of flattened) element.style.background = '';
                 });`,
        ),
    );
    if (answer.error) throw new Error(`axe failed in the page: ${answer.error}`);
    return [...answer.violations, ...answer.unmeasured.map((rule) => ({ ...rule, id: `${rule.id} (not measured)` }))];
}

function describeViolations(where, violations) {
    return violations
        .map((rule) =>
            [
                `${where}: ${rule.id} (${rule.impact}): ${rule.help} ${rule.helpUrl}`,
                ...rule.nodes.map(
                    (node) =>
                        `    ${node.target.join(" ")}  ${node.html}\n      ${node.why.replace(/\n/g, "\n      ")}`,
                ),
            ].join("\n"),
        )
        .join("\n");
}

async function setWidth(app, width) {
    await app.driver.manage().window().setRect({ width, height: 720 });
    await app.driver.wait(async () => (await app.script("return innerWidth")) === width, 5000);
}

async function setLanguage(app, { lang, button }) {
    if ((await view(app)).lang === lang) return;
    await press(app, button);
    await until(app, `the page in ${lang}`, (v) => v.lang === lang);
}

// Audits the state the page shows now in both languages at both sizes, after
// checking with `holds` (given the page view) that the state is still there,
// and once more after the last audit. Ends in English at 1040 px.
async function auditState(app, name, holds, languages = LANGUAGES, sizes = SIZES) {
    const failures = [];
    try {
        for (const language of languages) {
            await setLanguage(app, language);
            for (const width of sizes) {
                await setWidth(app, width);
                const where = `${name}, ${language.lang}, ${width}×720`;
                assert.ok(
                    holds(await view(app)),
                    `${where}: the page left the state: ${JSON.stringify(await view(app))}`,
                );
                const violations = await axe(app);
                if (violations.length > 0) failures.push(describeViolations(where, violations));
            }
        }
        assert.ok(holds(await view(app)), `${name}: the page left the state during the audit`);
    } finally {
        await setLanguage(app, LANGUAGES[0]);
        await setWidth(app, SIZES[0]);
    }
    assert.equal(failures.length, 0, `accessibility violations:\n${failures.join("\n")}`);
}

// The banner's text, or null while it is hidden.
const bannerText = (app) =>
    app.script(`const banner = document.getElementById('update');
        return banner.hidden ? null : banner.querySelector('.update-text').textContent;`);

let keyring;
let refused;
let release;
let scenario;
let app;

before(async () => {
    keyring = await startKeyring();
    refused = await startRefusedRelease("voxtane-e2e-a11y-");
    release = refused.site;
    scenario = await startScenario({ name: "a11y", keyring, program: refused.program, relay: true });
    app = scenario.app;
});

after(async () => {
    await scenario?.close();
    await refused?.remove();
    await keyring?.stop();
});

// Contrast ratio of two colours given as CSS rgb()/rgba() texts (opaque ones).
function contrast(first, second) {
    const luminance = (text) => {
        const [r, g, b] = text
            .match(/[\d.]+/g)
            .slice(0, 3)
            .map((value) => {
                const channel = Number(value) / 255;
                return channel <= 0.03928 ? channel / 12.92 : ((channel + 0.055) / 1.055) ** 2.4;
            });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const [light, dark] = [luminance(first), luminance(second)].sort((a, b) => b - a);
    return (light + 0.05) / (dark + 0.05);
}

describe("every screen and state passes the WCAG A/AA rules", () => {
    test("welcome while scanning", async () => {
        // A program of its own for each language and size, whose first scan runs long enough
        // for one audit of a welcome screen that now carries the tiles' placeholders: every
        // tool hangs past its 3 s limit and is cut off there, five of them one after another.
        for (const [language, width] of LANGUAGES.flatMap((language) => SIZES.map((width) => [language, width]))) {
            // Its own session bus: on the keyring's bus the program would hand over
            // to the one the other tests drive, which is still open.
            const bus = await startSessionBus();
            const scanning = await startScenario({
                name: `a11y-scanning-${language.lang}-${width}`,
                keyring,
                delays: { xrandr: 6, "nvidia-smi": 6, glxinfo: 6, vulkaninfo: 6, lspci: 6 },
                env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
            }).catch(async (error) => {
                await bus.stop();
                throw error;
            });
            try {
                await until(scanning.app, "the running scan", (v) => v.scanLineSpinning);
                await auditState(
                    scanning.app,
                    "welcome while scanning",
                    (v) => v.screen === "welcome" && v.scanLineSpinning,
                    [language],
                    [width],
                );
            } finally {
                await scanning.close();
                await bus.stop();
            }
        }
    });

    test("the pressed language is marked at 3:1 or more against the button and the bar around it", async () => {
        // Not by colour alone (the pressed shade is too close to the bar's): its mark must stand out.
        const colours = await app.script(`
            const pressed = document.querySelector('.lang [aria-pressed="true"]');
            const bar = document.querySelector('.topbar');
            const ring = getComputedStyle(pressed).boxShadow.match(/rgba?\\([^)]*\\)/);
            return { ring: ring && ring[0], button: getComputedStyle(pressed).backgroundColor,
                     bar: getComputedStyle(bar).backgroundColor };`);
        assert.ok(colours.ring, `the pressed language has a mark: ${JSON.stringify(colours)}`);
        // The bar is opaque, so its own colour is what surrounds the button.
        for (const neighbour of [colours.button, colours.bar]) {
            const ratio = contrast(colours.ring, neighbour);
            assert.ok(ratio >= 3, `${colours.ring} against ${neighbour}: ${ratio.toFixed(2)}:1`);
        }
    });

    test("welcome scanned, with the update banner", async () => {
        await until(app, "the scan to end", (v) => v.scanLine === `PC scanned: ${GPU_NAME}`);
        await app.driver.wait(async () => (await bannerText(app)) !== null, 20000);
        await auditState(
            app,
            "welcome scanned",
            (v) => v.screen === "welcome" && v.notice === null && !v.scanLineSpinning,
        );
    });

    test("an error notice", async () => {
        scenario.relay.down();
        try {
            await press(app, "Connect to my account");
            await until(app, "the error notice", (v) => v.notice?.kind === "error");
        } finally {
            scenario.relay.restore();
        }
        await auditState(app, "error notice", (v) => v.notice?.kind === "error");
    });

    test("a link code waiting for approval", async () => {
        await press(app, "Connect to my account");
        await until(app, "the link code", (v) => v.code !== null);
        await auditState(app, "link code", (v) => v.code !== null);
    });

    test("a warning notice", async () => {
        await scenario.site.control("deny", {});
        await until(app, "the warning", (v) => v.notice?.kind === "warn");
        await auditState(app, "warning notice", (v) => v.notice?.kind === "warn" && v.screen === "welcome");
    });

    test("the main screen, linked, with an ok notice", async () => {
        await press(app, "Connect to my account");
        const { code } = await until(app, "the link code", (v) => v.code !== null);
        await scenario.site.control("approve", { userCode: code });
        await until(app, "the main screen", (v) => v.screen === "main" && v.notice?.kind === "ok");
        await auditState(app, "main screen linked", (v) => v.screen === "main" && v.notice?.kind === "ok");
    });

    test("a notice appearing below the fold at 860 × 720 is scrolled into the window", async () => {
        await setWidth(app, 860);
        try {
            await app.script("window.scrollTo(0, 0)");
            const before = await app.script(
                'return { bottom: document.getElementById("notice").getBoundingClientRect().top, height: innerHeight };',
            );
            assert.ok(before.bottom > before.height, `the notice box starts below the fold: ${JSON.stringify(before)}`);
            await scenario.site.control("recognition", { gpu: false });
            await press(app, "Scan again");
            await until(app, "the gpuUnrated warning", (v) => v.notice?.kind === "warn");
            let seen;
            try {
                await app.driver.wait(async () => {
                    seen = await app.script(`const box = document.getElementById('notice').getBoundingClientRect();
                        return { top: box.top, bottom: box.bottom, height: innerHeight };`);
                    return seen.top >= 0 && seen.bottom <= seen.height;
                }, 5000);
            } catch {
                assert.fail(`the notice stays outside the window: ${JSON.stringify(seen)}`);
            }
        } finally {
            await scenario.site.control("recognition", { gpu: true });
            await setWidth(app, 1040);
        }
    });

    test("renders leave the banner and the sync line alone unless their text changes; notices are announced", async () => {
        // Records the text of the banner and of the sync line after every change to them.
        await app.script(`
            window.__changes = { update: [], sync: [] };
            const watch = (element, list) =>
                new MutationObserver(() => list.push(element.textContent)).observe(element, {
                    childList: true, subtree: true, characterData: true,
                });
            watch(document.getElementById('update'), window.__changes.update);
            watch(document.querySelector('#account .sync-meta'), window.__changes.sync);`);
        await scenario.site.control("recognition", { gpu: false });
        try {
            // The button at the top, clear of the sticky top bar, for the click.
            await app.script("window.scrollTo(0, 0)");
            await press(app, "Scan again");
            // The scan, then the quiet sync after it, redraw the page several times.
            const warned = await until(app, "the gpuUnrated warning", (v) => v.notice?.kind === "warn");
            await until(
                app,
                "the sync to end",
                (v) => v.buttons.includes("Scan again") && !v.account.includes("Sending"),
            );
            await app.driver.wait(
                async () =>
                    (await app.script('return document.getElementById("announce").textContent')) === warned.notice.text,
                5000,
            );
        } finally {
            await scenario.site.control("recognition", { gpu: true });
        }
        const changes = await app.script("return window.__changes");
        assert.deepEqual(changes.update, [], "the banner says the same and was left alone");
        assert.ok(changes.sync.includes("Sending…"), JSON.stringify(changes.sync));
        // Each change of the sync line changed its text: no redraw with the same words.
        changes.sync.forEach((text, index) =>
            assert.notEqual(text, index > 0 ? changes.sync[index - 1] : "Sent just now", JSON.stringify(changes.sync)),
        );
    });

    test("the unlink confirmation", async () => {
        await press(app, "Unlink this PC");
        await until(app, "the confirmation", (v) => v.buttons.includes("Keep"));
        await auditState(app, "unlink confirmation", (v) => v.buttons.includes(messages[v.lang].unlinkNo));
        await press(app, "Keep");
    });

    test("the update banner while installing, then after a failed install", async () => {
        let open;
        release.gate = new Promise((resolve) => (open = resolve));
        try {
            await press(app, "Install the update");
            await app.driver.wait(async () => (await bannerText(app))?.startsWith("Installing"), 20000);
            await auditState(app, "update installing", () => true);
            // The banner still says it installs (in English again after the audit).
            assert.match(await bannerText(app), /^Installing/);
        } finally {
            release.gate = null;
            open();
        }
        await app.driver.wait(async () => (await bannerText(app))?.startsWith("The update could not"), 20000);
        await auditState(app, "update failed", () => true);
    });
    test("the About dialog", async () => {
        const failures = [];
        for (const language of LANGUAGES) {
            await setLanguage(app, language);
            await press(app, messages[language.lang].about);
            await app.driver.wait(async () => await app.script("return document.getElementById('about').open"), 10000);
            try {
                for (const width of SIZES) {
                    await setWidth(app, width);
                    const violations = await axe(app);
                    if (violations.length > 0)
                        failures.push(describeViolations(`About, ${language.lang}, ${width}×720`, violations));
                }
            } finally {
                await press(app, messages[language.lang].aboutClose);
                await app.driver.wait(
                    async () => !(await app.script("return document.getElementById('about').open")),
                    10000,
                );
                await setWidth(app, SIZES[0]);
            }
        }
        await setLanguage(app, LANGUAGES[0]);
        assert.equal(failures.length, 0, `accessibility violations:\n${failures.join("\n")}`);
    });

    test("the update banner of a copy that cannot replace itself, with its release notes", async () => {
        const locked = await installLockedProgram("voxtane-e2e-a11y-locked-");
        let lockedApp;
        try {
            lockedApp = await launchApp({ program: locked.program, env: { VOXTANE_SITE_URL: "http://127.0.0.1:9" } });
            await lockedApp.driver.wait(
                async () => (await bannerText(lockedApp))?.includes("cannot update itself"),
                20000,
            );
            await auditState(
                lockedApp,
                "update not installable",
                (v) => !v.buttons.includes(messages[v.lang].updateInstall),
            );
        } finally {
            await lockedApp?.quit();
            await lockedApp?.home.remove();
            await locked.remove();
        }
    });
});
