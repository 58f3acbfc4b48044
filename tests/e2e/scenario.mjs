// One program in its real window against the stand-in site: a fresh home with
// the fake probing tools and the fake browser, a real keyring on a private bus
// (given by the caller), optionally a relay that can cut the site off.
// `browser: { missing: true }` names a browser that is not installed instead.
//
//   const scenario = await startScenario({ name: "keys", keyring });
//   ... scenario.app, scenario.site, scenario.relay ...
//   await scenario.close();   // screenshot into the artifacts, then stop everything

import { makeFakeTools } from "./fake-tools.mjs";
import { answerWithin, installFakeBrowser, launchApp, makeHome } from "./harness.mjs";
import { startRelay, startSite } from "./site.mjs";

export async function startScenario({
    name,
    keyring,
    site: siteOptions = {},
    delays,
    relay: withRelay = false,
    program,
    recordExitStatus,
    env = {},
    ownEnv,
    browser: browserOptions = {},
}) {
    const cleanups = [];
    const scenario = {
        async close() {
            if (scenario.app) await answerWithin(scenario.app.screenshot(name), 10000, "a screenshot").catch(() => {});
            for (const step of cleanups.reverse()) await step().catch(() => {});
        },
    };
    try {
        scenario.site = await startSite({ interval: 1, ...siteOptions });
        cleanups.push(() => scenario.site.stop());
        if (withRelay) {
            scenario.relay = await startRelay(scenario.site.url);
            cleanups.push(() => scenario.relay.close());
        }
        scenario.home = await makeHome();
        cleanups.push(() => scenario.home.remove());
        scenario.tools = await makeFakeTools(scenario.home.root, { delays });
        cleanups.push(() => scenario.tools.stop());
        scenario.browser = await installFakeBrowser(scenario.home, browserOptions);
        scenario.app = await launchApp({
            home: scenario.home,
            program,
            recordExitStatus,
            ownEnv,
            env: {
                PATH: scenario.tools.path,
                VOXTANE_SITE_URL: (scenario.relay ?? scenario.site).url,
                ...keyring.env,
                ...(typeof env === "function" ? await env(scenario.home) : env),
            },
        });
        cleanups.push(() => scenario.app.quit());
        return scenario;
    } catch (error) {
        await scenario.close();
        throw error;
    }
}
