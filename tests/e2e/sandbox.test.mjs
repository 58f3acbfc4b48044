// `--scan` inside a sandbox laid out as Flatpak lays out an application's:
// /.flatpak-info, the runtime's own os-release in /etc and /usr/lib, the
// host's at /run/host/os-release, the compositor's socket bound into the
// runtime folder, a fresh /proc, and nothing on PATH but the application's
// own folder. The snapshot must name the host's system, read the display from
// the compositor, and name an NVIDIA card from the driver's own report, with
// no tool to ask.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile, mkdir, copyFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { programPath, startWayland } from "./harness.mjs";

const run = promisify(execFile);

// NAME and VERSION_ID of an os-release text, as the scan reads them.
function releaseValue(text, key) {
    const line = text.split("\n").find((l) => l.startsWith(`${key}=`));
    return line === undefined ? null : line.slice(key.length + 1).replaceAll('"', "") || null;
}

let compositor;
let sandbox;

before(async () => {
    compositor = await startWayland({ width: 1600, height: 900 });
    sandbox = await mkdtemp(path.join(tmpdir(), "voxtane-e2e-sandbox-"));
    await mkdir(path.join(sandbox, "etc"));
    await mkdir(path.join(sandbox, "app-bin"));
    const runtime = 'NAME="GNOME"\nID=org.gnome.platform\nVERSION_ID="50"\nPRETTY_NAME="GNOME 50 (Flatpak runtime)"\n';
    await writeFile(path.join(sandbox, "etc/os-release"), runtime);
    await writeFile(path.join(sandbox, "usr-lib-os-release"), runtime);
    // The runtime's own libraries are this system's; the loader finds them through its cache.
    await copyFile("/etc/ld.so.cache", path.join(sandbox, "etc/ld.so.cache"));
    await writeFile(path.join(sandbox, "flatpak-info"), "[Application]\nname=com.voxtane.pccheck\n");
    await copyFile(programPath(), path.join(sandbox, "app-bin/voxtane-pc-check"));

    // An NVIDIA card as the kernel lists it, and the report its driver keeps
    // in /proc; the sandbox's /proc is its own, so the report is bound into it.
    const card = path.join(sandbox, "sys/class/drm/card0/device");
    await mkdir(card, { recursive: true });
    await writeFile(path.join(card, "vendor"), "0x10de\n");
    await writeFile(path.join(card, "device"), "0x2504\n");
    const report = path.join(sandbox, "proc-driver/nvidia/gpus/0000:01:00.0");
    await mkdir(report, { recursive: true });
    await writeFile(
        path.join(report, "information"),
        "Model: \t\t NVIDIA GeForce RTX 3060\nIRQ:   \t\t 130\nGPU UUID: \t GPU-6d7b1c2e\nBus Location: \t 0000:01:00.0\n",
    );
});

after(async () => {
    await compositor?.stop();
    if (sandbox) await rm(sandbox, { recursive: true, force: true });
});

const runtimeDir = "/run/user/1000";

// `--scan` in the sandbox; `binds` are bubblewrap arguments laid over the
// host's /sys and the fresh /proc.
async function scanInSandbox(binds = []) {
    const { stdout } = await run(
        "bwrap",
        [
            ...["--ro-bind", "/usr", "/usr"],
            ...["--symlink", "usr/lib", "/lib", "--symlink", "usr/lib64", "/lib64", "--symlink", "usr/bin", "/bin"],
            ...["--proc", "/proc", "--dev", "/dev", "--ro-bind", "/sys", "/sys", "--tmpfs", "/tmp"],
            ...["--ro-bind", path.join(sandbox, "etc"), "/etc"],
            ...["--ro-bind", path.join(sandbox, "usr-lib-os-release"), "/usr/lib/os-release"],
            ...["--ro-bind", path.join(sandbox, "flatpak-info"), "/.flatpak-info"],
            ...["--ro-bind", "/etc/os-release", "/run/host/os-release"],
            ...["--ro-bind", path.join(sandbox, "app-bin"), "/app/bin"],
            ...["--bind", compositor.name, `${runtimeDir}/wayland-0`],
            ...binds,
            ...["--unshare-pid", "--die-with-parent", "--clearenv"],
            ...["--setenv", "PATH", "/app/bin", "--setenv", "HOME", "/tmp"],
            ...["--setenv", "XDG_RUNTIME_DIR", runtimeDir, "--setenv", "WAYLAND_DISPLAY", "wayland-0"],
            "/app/bin/voxtane-pc-check",
            "--scan",
        ],
        { timeout: 30000 },
    );
    return JSON.parse(stdout);
}

test("--scan in a Flatpak's layout names the host's system and asks the compositor for the display", async () => {
    const oracle = await run("wayland-info", [], {
        env: { PATH: process.env.PATH, WAYLAND_DISPLAY: compositor.name },
    });
    const mode =
        /interface: 'wl_output'[\s\S]*?width: (\d+) px, height: (\d+) px, refresh: ([\d.]+) Hz,\s*flags: current/.exec(
            oracle.stdout,
        );
    assert.ok(mode, `wayland-info saw no current mode:\n${oracle.stdout}`);

    const host = await readFile("/etc/os-release", "utf8");
    const snapshot = await scanInSandbox();
    const [name, version] = [releaseValue(host, "NAME"), releaseValue(host, "VERSION_ID")];
    assert.notEqual(name, "GNOME");
    assert.deepEqual([snapshot.osName, snapshot.osVersion], [`Linux (${name} ${version})`, version]);
    assert.deepEqual(
        [snapshot.displayWidth, snapshot.displayHeight, snapshot.refreshHz],
        [Number(mode[1]), Number(mode[2]), Math.round(Number(mode[3]))],
    );
    assert.deepEqual([snapshot.displayWidth, snapshot.displayHeight], [1600, 900]);
});

test("--scan in a Flatpak's layout names an NVIDIA card from its driver's report in the fresh /proc", async () => {
    const nvidia = [
        ...["--tmpfs", "/sys", "--ro-bind", path.join(sandbox, "sys/class/drm"), "/sys/class/drm"],
        ...["--ro-bind", path.join(sandbox, "proc-driver"), "/proc/driver"],
    ];
    const snapshot = await scanInSandbox(nvidia);
    assert.deepEqual(
        [snapshot.gpuName, snapshot.gpuVendor, snapshot.gpuVramMb],
        ["NVIDIA GeForce RTX 3060", "NVIDIA", null],
    );
    // Without the report, the same card has no name the sandbox can read.
    const unnamed = await scanInSandbox(nvidia.slice(0, 4));
    assert.equal(unnamed.gpuName, null);
});
