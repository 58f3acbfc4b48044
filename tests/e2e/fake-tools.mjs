// A folder of fake probing tools for the program's hardware scan: small shell
// scripts named like the real tools that print recorded outputs of a desktop
// with one NVIDIA card and one 2560 x 1440 display at 144 Hz. The program finds
// them first on its PATH; /usr/bin and /bin follow for everything else it needs.
//
//   const tools = await makeFakeTools(home.root, { delays: { xrandr: 1.5 } });
//   launchApp({ env: { PATH: tools.path } });

import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";

export const GPU_NAME = "NVIDIA GeForce RTX 3070";

// Which of these runs depends on the machine's /sys/class/drm (the NVIDIA tool
// only runs with no cards or an NVIDIA one), so every source names the same card.
const outputs = {
    "nvidia-smi": `${GPU_NAME}, 8192\n`,
    glxinfo: [
        "name of display: :0",
        "display: :0  screen: 0",
        "direct rendering: Yes",
        "Memory info (GL_NVX_gpu_memory_info):",
        "    Dedicated video memory: 8192 MB",
        "    Total available memory: 8192 MB",
        "OpenGL vendor string: NVIDIA Corporation",
        `OpenGL renderer string: ${GPU_NAME}/PCIe/SSE2`,
        "OpenGL core profile version string: 4.6.0 NVIDIA 535.183.01",
        "",
    ].join("\n"),
    vulkaninfo: [
        "==========",
        "VULKANINFO",
        "==========",
        "",
        "Devices:",
        "========",
        "GPU0:",
        "\tapiVersion         = 1.3.242",
        "\tdriverVersion      = 535.183.1.0",
        "\tvendorID           = 0x10de",
        "\tdeviceID           = 0x2484",
        "\tdeviceType         = PHYSICAL_DEVICE_TYPE_DISCRETE_GPU",
        `\tdeviceName         = ${GPU_NAME}`,
        "\tdriverID           = DRIVER_ID_NVIDIA_PROPRIETARY",
        "",
    ].join("\n"),
    lspci: [
        '00:00.0 "Host bridge" "Advanced Micro Devices, Inc. [AMD]" "Starship/Matisse Root Complex" "" ""',
        '01:00.0 "VGA compatible controller" "NVIDIA Corporation" "GA104 [GeForce RTX 3070]" -ra1 "ASUSTeK Computer Inc." "Device 87b8"',
        '01:00.1 "Audio device" "NVIDIA Corporation" "GA104 High Definition Audio Controller" -ra1 "ASUSTeK Computer Inc." "Device 87b8"',
        "",
    ].join("\n"),
    xrandr: [
        "Screen 0: minimum 8 x 8, current 2560 x 1440, maximum 32767 x 32767",
        "DP-0 connected primary 2560x1440+0+0 (normal left inverted right x axis y axis) 597mm x 336mm",
        "   2560x1440     59.95 +  143.91*  120.00",
        "   1920x1080     60.00    59.94",
        "HDMI-0 disconnected (normal left inverted right x axis y axis)",
        "",
    ].join("\n"),
};

export const DISPLAY_TEXT = "2560 × 1440";
export const REFRESH_TEXT = "144 Hz";

// Writes the tools into `<root>/fake-tools` and answers the folder, the PATH
// to give the program and the log of started tools. `delays` makes tools
// sleep before answering (seconds); a delay past the scan's 3 s limit per
// tool makes one that hangs until it is killed, or until stop().
export async function makeFakeTools(root, { delays = {} } = {}) {
    const dir = path.join(root, "fake-tools");
    const log = path.join(root, "fake-tools.log");
    const pids = path.join(root, "fake-tools.pids");
    await mkdir(dir, { recursive: true });
    for (const [name, output] of Object.entries(outputs)) {
        const delay = delays[name] ? `sleep ${delays[name]}\n` : "";
        await writeFile(
            path.join(dir, name),
            `#!/bin/sh\necho ${name} >> '${log}'\necho $$ >> '${pids}'\n${delay}cat <<'RECORDED'\n${output}RECORDED\n`,
            { mode: 0o755 },
        );
    }
    return {
        dir,
        path: `${dir}:/usr/bin:/bin`,
        // Makes every tool describe other hardware from now on: `from` becomes `to` in
        // each recorded output, as if a part had been swapped while the program was closed.
        async replaceText(from, to) {
            for (const name of Object.keys(outputs)) {
                const file = path.join(dir, name);
                await writeFile(file, (await readFile(file, "utf8")).replaceAll(from, to), { mode: 0o755 });
            }
        },
        // The tools started so far, in order.
        started: async () => (await readFile(log, "utf8").catch(() => "")).split("\n").filter(Boolean),
        // Ends every tool still running, with its children: the scan starts
        // each in a process group of its own, led by the tool.
        async stop() {
            for (const pid of (await readFile(pids, "utf8").catch(() => "")).split("\n").filter(Boolean)) {
                try {
                    process.kill(-Number(pid), "SIGKILL");
                } catch {
                    // Already gone.
                }
            }
        },
    };
}
