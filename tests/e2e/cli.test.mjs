// The program's command line and its fatal start, run as a real process.

import assert from "node:assert/strict";
import { readdir } from "node:fs/promises";
import { test } from "node:test";

import { GPU_NAME, makeFakeTools } from "./fake-tools.mjs";
import { makeHome, runProgram } from "./harness.mjs";

// No display anywhere: a test here that tried to open a window would fail.
const noDisplay = { PATH: process.env.PATH, HOME: process.env.HOME ?? "/nonexistent" };

test("--version prints the name and version", async () => {
    const run = await runProgram(["--version"], { env: noDisplay });
    assert.deepEqual([run.code, run.stdout, run.stderr], [0, "Voxtane PC Check 0.1.1\n", ""]);
});

test("-h and --help print the same list of the user's flags and exit 0", async () => {
    const long = await runProgram(["--help"], { env: noDisplay });
    const short = await runProgram(["-h"], { env: noDisplay });
    assert.deepEqual([short.code, short.stdout, short.stderr], [long.code, long.stdout, long.stderr]);
    assert.equal(long.code, 0);
    const options = long.stdout.split("\n").filter((line) => /^  -/.test(line));
    assert.deepEqual(
        options.map((line) => line.trim().split(/ {2,}/)[0]),
        ["-h, --help", "--version", "--scan"],
    );
    assert.match(long.stdout, /^Usage: voxtane-pc-check \[--help\] \[--version\] \[--scan\]$/m);
    // The flag the end-to-end tests use is for developers, not users.
    assert.doesNotMatch(long.stdout, /automation/);
});

test("under a French locale the refusal and the usage are in one language", async () => {
    // LANGUAGE picks GLib's French messages under any locale but C; C.UTF-8 exists everywhere.
    const french = { ...noDisplay, LANG: "C.UTF-8", LC_ALL: "C.UTF-8", LANGUAGE: "fr" };
    for (const args of [["--bogus"], ["-x"], ["stray"]]) {
        const run = await runProgram(args, { env: french });
        assert.equal(run.code, 2, args.join(" "));
        const [error, usage, hint] = run.stderr.split("\n");
        assert.match(error, /^voxtane-pc-check: (Unknown option|unexpected argument) /, args.join(" "));
        assert.match(usage, /^Usage: voxtane-pc-check /);
        assert.equal(hint, "Run with --help for the list of options.");
    }
});

test("an unknown flag or a stray argument is refused with a short usage and status 2", async () => {
    for (const args of [["--bogus"], ["--Version"], ["stray"], ["--version", "--bogus"]]) {
        const run = await runProgram(args, { env: noDisplay });
        assert.equal(run.code, 2, args.join(" "));
        assert.equal(run.stdout, "", args.join(" "));
        assert.match(run.stderr, /^Usage: voxtane-pc-check /m, args.join(" "));
    }
});

test("without a display the start fails with status 101 and says why", async () => {
    for (const args of [[], ["--automation"], ["--display=:1999"]]) {
        const run = await runProgram(args, { env: noDisplay });
        assert.equal(run.code, 101, args.join(" "));
        assert.match(run.stderr, /^error while running the desktop app: \S.*\n$/, args.join(" "));
    }
});

test("GTK's own options pass through", async () => {
    // Accepted by GTK; the run then stops only for want of a display.
    const run = await runProgram(["--class=voxtane-test", "--name=voxtane-test", "--g-fatal-warnings"], {
        env: noDisplay,
    });
    assert.equal(run.code, 101);
});

test("--scan prints the snapshot as indented JSON, with no display and no state file", async () => {
    const home = await makeHome();
    try {
        const tools = await makeFakeTools(home.root);
        const startedAt = Date.now();
        const run = await runProgram(["--scan"], { env: { ...home.env, PATH: tools.path } });
        assert.deepEqual([run.code, run.stderr], [0, ""]);
        const snapshot = JSON.parse(run.stdout);
        const layout = "two-space indentation and a final line break";
        assert.equal(run.stdout, `${JSON.stringify(snapshot, null, 2)}\n`, layout);
        assert.deepEqual(Object.keys(snapshot), [
            "osName",
            "osVersion",
            "cpuName",
            "cpuCores",
            "cpuThreads",
            "gpuName",
            "gpuVendor",
            "gpuVramMb",
            "ramMb",
            "storageTotalMb",
            "storageFreeMb",
            "displayWidth",
            "displayHeight",
            "refreshHz",
            "scannedAt",
        ]);
        // The fake tools describe the graphics card and the display; the rest is this machine's.
        const { gpuName, gpuVendor, gpuVramMb, displayWidth, displayHeight, refreshHz } = snapshot;
        assert.deepEqual(
            [gpuName, gpuVendor, gpuVramMb, displayWidth, displayHeight, refreshHz],
            [GPU_NAME, "NVIDIA", 8192, 2560, 1440, 144],
        );
        assert.match(snapshot.osName, /^Linux /);
        for (const member of ["cpuThreads", "ramMb"])
            assert.ok(Number.isInteger(snapshot[member]) && snapshot[member] > 0, member);
        // Storage comes from a mounted disk, which this machine may lack ("/" is no
        // mount point in a chroot): both sizes or neither, the free part of the total.
        const { storageTotalMb, storageFreeMb } = snapshot;
        if (storageTotalMb === null) assert.equal(storageFreeMb, null, "storageFreeMb without storageTotalMb");
        else {
            assert.ok(Number.isInteger(storageTotalMb) && storageTotalMb > 0, "storageTotalMb");
            assert.ok(Number.isInteger(storageFreeMb) && storageFreeMb >= 0, "storageFreeMb");
            assert.ok(storageFreeMb <= storageTotalMb, "storageFreeMb is part of storageTotalMb");
        }
        const { scannedAt } = snapshot;
        assert.ok(scannedAt >= startedAt && scannedAt <= Date.now(), "scannedAt is the time of the scan");
        const written = await readdir(home.env.XDG_DATA_HOME, { recursive: true });
        assert.deepEqual(written, [], "nothing written to the data folder");
    } finally {
        await home.remove();
    }
});
