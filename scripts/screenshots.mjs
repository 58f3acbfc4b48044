// Takes screenshots of the real window under Xvfb, driven like the end-to-end
// tests: the stand-in site, a private keyring and fake probing tools. Run it
// through scripts/screenshots.sh.
//   node scripts/screenshots.mjs OUTDIR

import { mkdir, rm } from "node:fs/promises";
import path from "node:path";

import { makeFakeTools } from "../tests/e2e/fake-tools.mjs";
import { installFakeBrowser, launchApp, makeHome, startDisplay } from "../tests/e2e/harness.mjs";
import { startKeyring } from "../tests/e2e/keyring.mjs";
import { press, until } from "../tests/e2e/page.mjs";
import { startSite } from "../tests/e2e/site.mjs";

const outDir = path.resolve(process.argv[2] ?? "docs/screenshots");
await mkdir(outDir, { recursive: true });

const cleanups = [];
try {
    const keyring = await startKeyring();
    cleanups.push(() => keyring.stop());
    const site = await startSite({ interval: 1 });
    cleanups.push(() => site.stop());
    const home = await makeHome();
    cleanups.push(() => home.remove());
    const tools = await makeFakeTools(home.root);
    await installFakeBrowser(home);
    const app = await launchApp({
        home,
        env: { PATH: tools.path, VOXTANE_SITE_URL: site.url, ...keyring.env },
    });
    cleanups.push(() => app.quit());

    const window = app.driver.manage().window();
    async function shot(name, { width = 1040, height = 720 } = {}) {
        const size = await app.script("return [innerWidth, innerHeight]");
        if (size.join() !== `${width},${height}`) await window.setRect({ width, height });
        await app.driver.wait(
            async () => (await app.script("return [innerWidth, innerHeight]")).join() === `${width},${height}`,
            5000,
        );
        // Let the resize and any running transition settle before the capture.
        await new Promise((resolve) => setTimeout(resolve, 400));
        console.log(await app.screenshot(name, { dir: outDir }));
    }

    await until(app, "the scan to end", (v) => v.scanLine?.startsWith("PC scanned"));
    await shot("welcome");

    await press(app, "Connect to my account");
    await until(app, "the link code", (v) => v.code !== null && v.expires !== null);
    await shot("link-code");

    await site.control("approve", {});
    await until(app, "the main screen", (v) => v.screen === "main" && v.notice !== null);
    await shot("main-linked");
    // Taller, so the account card shows below the tiles in the single column.
    await shot("main-narrow", { width: 860, height: 1000 });
    await app.quit();

    // The welcome screen on a HiDPI screen: GTK at scale 2, so the page is
    // drawn at twice the pixels (2080 x 1440) with the same layout. The state
    // folder is left behind first, so the window opens on a new welcome screen.
    await rm(path.join(home.env.XDG_DATA_HOME, "com.voxtane.pccheck"), { recursive: true, force: true });
    const display = await startDisplay({ width: 2560, height: 1600 });
    cleanups.push(() => display.stop());
    const hidpi = await launchApp({
        home,
        display: display.name,
        env: { PATH: tools.path, VOXTANE_SITE_URL: site.url, GDK_SCALE: "2", ...keyring.env },
    });
    cleanups.push(() => hidpi.quit());
    await until(hidpi, "the scan to end", (v) => v.scanLine?.startsWith("PC scanned"));
    console.log(await hidpi.screenshot("welcome-2x", { dir: outDir }));
} finally {
    for (const step of cleanups.reverse()) await step().catch(() => {});
}
