// A stand-in command bridge for looking at the page in a browser. The query string picks a
// scenario (?scenario=first|linking|linked|scanning|unsynced|update|failed) and the language (&lang=fr).
(() => {
    const params = new URLSearchParams(location.search);
    const scenario = params.get("scenario") ?? "first";
    if (params.get("lang")) localStorage.setItem("locale", params.get("lang"));
    else localStorage.removeItem("locale");

    const now = Date.now();
    const snapshot = {
        gpuName: params.get("gpu") ?? "AMD Radeon RX 7800 XT (RADV NAVI32)",
        gpuVendor: "AMD",
        gpuVramMb: 16384,
        cpuName: "AMD Ryzen 7 7700 8-Core Processor",
        cpuCores: 8,
        cpuThreads: 16,
        ramMb: 31890,
        storageFreeMb: 412000,
        storageTotalMb: 953869,
        osName: "Debian GNU/Linux 12 (bookworm)",
        displayWidth: 2560,
        displayHeight: 1440,
        refreshHz: 144,
        scannedAt: now - 7 * 60_000,
    };
    const linked = ["linked", "scanning", "unsynced", "update", "failed"].includes(scenario);
    let local = {
        snapshot: ["first", "linking", "scanning"].includes(scenario) ? null : snapshot,
        lastSyncAt: scenario === "linked" || scenario === "update" ? now - 3 * 3600_000 : null,
        account: linked ? { displayName: "ada", avatarUrl: params.get("avatar") } : null,
        linked,
    };
    const wait = (ms, value) => new Promise((resolve) => setTimeout(() => resolve(value), ms));
    const commands = {
        app_info: () => ({ platformName: "Voxtane", siteUrl: "http://127.0.0.1:9", version: "0.1.1", os: "linux" }),
        get_local_pc_profile: () => local,
        refresh_account: () => local,
        check_update: () => (scenario === "update" || scenario === "failed" ? { version: "0.2.0", notes: "" } : null),
        scan_pc_hardware: () => wait(scenario === "linking" || scenario === "scanning" ? 60_000 : 400, { ...snapshot, scannedAt: Date.now() }),
        start_link: () => wait(150, { userCode: "WDJB-MJHT", verificationUrl: "http://x", expiresIn: 900, interval: 5 }),
        poll_link: () => ({ status: "pending" }),
        cancel_link: () => null,
        open_verification: () => null,
        open_site: () => null,
        sync_profile: () => {
            if (scenario === "unsynced") throw { code: "network", message: "timeout" };
            return { lastSyncAt: Date.now(), gpuRecognized: true, cpuRecognized: true };
        },
        unlink: () => (local = { ...local, linked: false, account: null, lastSyncAt: null }),
        install_update: () => {
            throw { code: "network", message: "signature" };
        },
    };
    window.voxtane = {
        invoke(command, args) {
            console.log("invoke", command, JSON.stringify(args ?? null));
            const handler = commands[command];
            if (!handler) return Promise.reject(`unknown command ${command}`);
            return new Promise((resolve) => resolve(handler(args)));
        },
    };
    // Presses a control once the page has drawn, for screenshots of later states.
    const press = params.get("press");
    if (press) {
        addEventListener("load", () =>
            setTimeout(() => {
                for (const selector of press.split(",")) document.querySelector(selector)?.click();
            }, 200),
        );
    }
})();
