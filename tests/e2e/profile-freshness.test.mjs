// The site's picture of this PC stays true over time, in the real window
// against the stand-in site: each start scans again and sends the profile
// only when the hardware changed, a send that failed is tried again without a
// click, and the name the account lists the PC under is the one shown before
// linking.

import assert from "node:assert/strict";
import { hostname } from "node:os";
import { after, before, test } from "node:test";

import { GPU_NAME, makeFakeTools } from "./fake-tools.mjs";
import { installFakeBrowser, launchApp, makeHome, stepsOf } from "./harness.mjs";
import { startKeyring } from "./keyring.mjs";
import { press, until, view } from "./page.mjs";
import { startRelay, startSite } from "./site.mjs";

const NEW_CARD = "NVIDIA GeForce RTX 4070";
const NEWER_CARD = "NVIDIA GeForce RTX 4080";

let keyring;
before(async () => {
    keyring = await startKeyring();
});
after(async () => {
    await keyring?.stop();
});

const scannedWith = (card) => (v) => v.tiles?.[0]?.value === card;
const profiles = async (site) => (await site.get("state")).profilesReceived;
const lastCard = async (site) => (await site.get("last-profile")).gpuName;

test("a restart sends the profile again only when the hardware changed, and retries until the site is back", async (t) => {
    const site = await startSite({ interval: 1 });
    t.after(() => site.stop());
    const relay = await startRelay(site.url);
    t.after(() => relay.close());
    const home = await makeHome();
    t.after(() => home.remove());
    const tools = await makeFakeTools(home.root);
    t.after(() => tools.stop());
    await installFakeBrowser(home);
    const step = stepsOf(t);

    let app = null;
    const start = async () => {
        app = await launchApp({
            home,
            env: { PATH: tools.path, VOXTANE_SITE_URL: relay.url, ...keyring.env },
        });
    };
    const stop = async () => {
        await app?.quit();
        app = null;
    };
    t.after(stop);

    await step("the welcome screen names the PC as the account will list it, and linking sends that name", async () => {
        await start();
        const welcome = await until(app, "the welcome screen", (v) => v.screen === "welcome");
        assert.equal(welcome.deviceName, `Listed on your account as “${hostname()}”`);
        await press(app, "Connect to my account");
        const { code } = await until(app, "the link code", (v) => v.code !== null);
        await site.control("approve", { userCode: code });
        const linked = await until(app, "the main screen, linked", (v) => v.screen === "main" && v.notice !== null);
        assert.equal(linked.deviceName, welcome.deviceName, "the main screen shows the same name");
        const linkStart = await site.get("last-request?endpoint=/desktop/link/start");
        assert.equal(JSON.parse(linkStart.body).deviceName, hostname());
        assert.equal(await profiles(site), 1);
    });

    await step("a restart with nothing changed scans again and sends nothing", async () => {
        await stop();
        const before = (await tools.started()).length;
        await start();
        await until(app, "the main screen", (v) => v.screen === "main" && v.account !== null);
        await until(app, "a new scan", async () => (await tools.started()).length > before);
        await until(app, "the scan to end", (v) => !v.buttons.includes("Scanning…") && scannedWith(GPU_NAME)(v));
        // The decision follows the scan at once; give a send that should not happen time to.
        await new Promise((resolve) => setTimeout(resolve, 3000));
        assert.equal(await profiles(site), 1);
    });

    await step("a new graphics card reaches the site at the next start, without a click", async () => {
        await stop();
        await tools.replaceText("GeForce RTX 3070", "GeForce RTX 4070");
        await start();
        await until(app, "the new card on the tiles", scannedWith(NEW_CARD));
        await until(app, "the new profile at the site", async () => (await profiles(site)) === 2, {
            timeoutMs: 20000,
        });
        assert.equal(await lastCard(site), NEW_CARD);
        const v = await view(app);
        assert.equal(v.notice, null, "a quiet send raises no notice");
    });

    await step("a site that is down at start-up gets the profile once it is back, without a click", async () => {
        await stop();
        await tools.replaceText("GeForce RTX 4070", "GeForce RTX 4080");
        relay.down();
        await start();
        await until(app, "the newer card on the tiles", scannedWith(NEWER_CARD));
        const waiting = await until(app, "the card to say the scan has not reached the site", (v) =>
            v.syncLine?.startsWith("Your newest scan has not reached the site yet; trying again."),
        );
        assert.equal(waiting.notice, null, "the start-up send does not shout");
        relay.restore();
        // The first retry comes a minute after the failure.
        await until(app, "the retried profile at the site", async () => (await profiles(site)) === 3, {
            timeoutMs: 90000,
        });
        assert.equal(await lastCard(site), NEWER_CARD);
        await until(app, "the card to say it was sent", (v) => v.syncLine?.startsWith("Sent "));
    });
});
