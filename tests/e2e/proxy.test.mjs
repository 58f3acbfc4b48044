// Behind a proxy set in the desktop's settings, not in the environment: GNOME
// keeps it in GSettings, read here from a keyfile backend in the program's own
// configuration folder, with no proxy variable set. Every request to the site
// must go through the recording proxy on loopback.

import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";

import { startKeyring } from "./keyring.mjs";
import { press, until } from "./page.mjs";
import { startScenario } from "./scenario.mjs";
import { startRecordingProxy } from "./site.mjs";

let keyring;
before(async () => {
    keyring = await startKeyring();
});
after(async () => {
    await keyring?.stop();
});

// What GNOME's network settings write for a manual HTTP proxy. The default list
// of hosts that bypass it names 127.0.0.0/8, where the stand-in site lives, so
// the list is emptied.
const gnomeProxySettings = (port) =>
    [
        "[system/proxy]",
        "mode='manual'",
        "ignore-hosts=@as []",
        "",
        "[system/proxy/http]",
        "host='127.0.0.1'",
        `port=${port}`,
        "",
    ].join("\n");

const NO_PROXY_VARIABLES = Object.fromEntries(
    ["http_proxy", "https_proxy", "all_proxy", "no_proxy"].flatMap((name) => [
        [name, ""],
        [name.toUpperCase(), ""],
    ]),
);

test("the site's requests go through the proxy of the desktop's settings", async (t) => {
    const proxy = await startRecordingProxy();
    t.after(() => proxy.close());
    const scenario = await startScenario({
        name: "proxy",
        keyring,
        env: async (home) => {
            const folder = path.join(home.env.XDG_CONFIG_HOME, "glib-2.0", "settings");
            await mkdir(folder, { recursive: true });
            await writeFile(path.join(folder, "keyfile"), gnomeProxySettings(proxy.port));
            return {};
        },
        // Only the program runs as in a GNOME session; the driver talks to it directly.
        ownEnv: { ...NO_PROXY_VARIABLES, GSETTINGS_BACKEND: "keyfile", XDG_CURRENT_DESKTOP: "GNOME" },
    });
    t.after(() => scenario.close());
    const { app, site } = scenario;

    await press(app, "Connect to my account");
    const { code } = await until(app, "the link code", (v) => v.code !== null);
    await site.control("approve", { userCode: code });
    await until(app, "the main screen, linked", (v) => v.screen === "main" && v.notice !== null);
    await until(app, "the profile at the site", async () => (await site.get("state")).profilesReceived === 1);

    const api = `${site.url}/api/v1`;
    for (const expected of [
        `POST ${api}/desktop/link/start`,
        `POST ${api}/desktop/link/poll`,
        `PUT ${api}/desktop/pc-profile`,
    ]) {
        assert.ok(proxy.seen.includes(expected), `${expected} did not go through the proxy: ${proxy.seen}`);
    }
});
