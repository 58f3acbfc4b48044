/*
 * Checks detect_gpu and list_drm_cards on machines built from kernel files, data files and tool
 * outputs. The recorded calls fix which commands run and in what order. nvidia-smi runs only with
 * an NVIDIA vendor card or no card at all. NVIDIA's /proc report is read before glxinfo, then
 * vulkaninfo, the AMD id list and finally lspci. check_machines turns each MachineCase row into a
 * full machine, so a new kind of machine is one more row.
 */
#include "scan/gpu_detect.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "scan/scan_fixtures.hpp"
#include "support/env_guard.hpp"

namespace voxtane {
namespace {

using std::nullopt;
using test_support::EnvGuard;
using test_support::FakeMachine;
using test_support::recorded;
using Calls = std::vector<std::string>;

// These strings are the exact command lines compared with machine.calls(); a tool that is not
// installed leaves no entry.
const std::string nvidia_call = "nvidia-smi --query-gpu=name,memory.total --format=csv,noheader,nounits";
const std::string glxinfo_call = "glxinfo -B";
const std::string vulkaninfo_call = "vulkaninfo --summary";
const std::string lspci_call = "lspci -mm";

// Writes a card's vendor file and, when given, its memory in bytes. The third positional argument
// is the memory text, so card2's "not a number" is an unreadable memory figure, not a device id.
void card(FakeMachine& machine, const std::string& name, const std::string& vendor,
          std::optional<std::string> vram = nullopt) {
    machine.file("/sys/class/drm/" + name + "/device/vendor", vendor + "\n");
    if (vram) machine.file("/sys/class/drm/" + name + "/device/mem_info_vram_total", *vram + "\n");
}

// The card names in the order the folder lists them, which the card list keeps on ties.
std::vector<std::string> listing_order(const ScanEnv& env) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(env.file("/sys/class/drm")))
        names.push_back(entry.path().filename().string());
    return names;
}

// A card with its PCI device id and revision, as the kernel writes them.
void card(FakeMachine& machine, const std::string& name, const std::string& vendor, const std::string& device,
          const std::string& revision, std::optional<std::string> vram = nullopt) {
    card(machine, name, vendor, vram);
    machine.file("/sys/class/drm/" + name + "/device/device", device + "\n");
    machine.file("/sys/class/drm/" + name + "/device/revision", revision + "\n");
}

// The connector card0-eDP-1 and renderD128 have vendor files yet are not listed, card3's vendor is
// not hex, and card4 has no device folder.
TEST(ListDrmCards, KeepsCardsSortedByVideoMemoryAndSkipsConnectorsAndBadVendors) {
    FakeMachine machine;
    card(machine, "card0", "0x8086");
    card(machine, "card1", "0x1002", "0x73ff", "0xc7", "8589934592");
    card(machine, "card2", "0x10de", "not a number");
    card(machine, "card3", "garbage");
    card(machine, "card0-eDP-1", "0x8086");
    card(machine, "renderD128", "0x8086");
    machine.file("/sys/class/drm/card4/uevent", "no device folder\n");

    const auto cards = list_drm_cards(machine.env());
    // Three cards remain. card1 comes first, the only one with a memory figure: 8589934592 bytes.
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0], (DrmCard{0x1002, 8589934592u, 0x73FF, 0xC7}));
    // card0 and card2 have no usable memory figure: they keep the folder's order.
    std::vector<std::uint32_t> rest{cards[1].vendor_id, cards[2].vendor_id};
    std::vector<std::uint32_t> expected;
    for (const auto& name : listing_order(machine.env())) {
        if (name == "card0") expected.push_back(0x8086);
        if (name == "card2") expected.push_back(0x10DE);
    }
    EXPECT_EQ(rest, expected);
    // card0 sorts ahead of card2 only if the folder lists it first. So these checks on cards[1]
    // hold whichever of the two it is, since neither has memory, a device id or a revision.
    EXPECT_EQ(cards[1].vram_bytes, nullopt);
    EXPECT_EQ(cards[1].device_id, nullopt);
    EXPECT_EQ(cards[1].revision, nullopt);
}

// No /sys/class/drm gives an empty list rather than an error.
TEST(ListDrmCards, IsEmptyWithoutTheFolder) {
    FakeMachine machine;
    EXPECT_TRUE(list_drm_cards(machine.env()).empty());
}

TEST(DetectGpu, NvidiaToolAnswersAloneWhenItKnowsTheCard) {
    FakeMachine machine;
    card(machine, "card0", "0x10de");
    machine.tool("nvidia-smi", "NVIDIA GeForce RTX 3080, 10240\n");
    machine.tool("glxinfo", recorded("glxinfo-amd.txt"));
    machine.tool("vulkaninfo", recorded("vulkaninfo-hybrid.txt"));

    // A usable "name, MiB" line ends detection at once: glxinfo and vulkaninfo are installed but
    // never run.
    EXPECT_EQ(detect_gpu(machine.env()), (GpuInfo{"NVIDIA GeForce RTX 3080", "NVIDIA", 10240}));
    EXPECT_EQ(machine.calls(), Calls{nvidia_call});
}

TEST(DetectGpu, AmdOnlyMachineNeverStartsTheNvidiaToolAndPrefersCardMemory) {
    FakeMachine machine;
    card(machine, "card0", "0x1002", "8589934592");
    machine.tool("nvidia-smi", "NVIDIA GeForce RTX 3080, 10240\n");
    machine.tool("glxinfo", recorded("glxinfo-amd.txt"));
    machine.tool("vulkaninfo", "", 1);
    machine.tool("lspci", recorded("lspci-hybrid.txt"));

    // The card's 8589934592 bytes divided by 1048576 give 8192 MiB, which is preferred over the
    // OpenGL figure. glxinfo names the card, so lspci is never run even though vulkaninfo fails.
    EXPECT_EQ(detect_gpu(machine.env()), (GpuInfo{"AMD Radeon RX 6800 XT", "AMD", 8192}));
    EXPECT_EQ(machine.calls(), (Calls{glxinfo_call, vulkaninfo_call}));
}

TEST(DetectGpu, NvidiaToolIsTriedWithoutCardsAndIgnoredWhenItsAnswerIsUnusable) {
    FakeMachine machine;
    machine.tool("nvidia-smi", "No devices were found\n");
    machine.tool("glxinfo", recorded("glxinfo-wsl.txt"));
    machine.tool("vulkaninfo", "", 1);

    // No cards: the OpenGL memory figure stands, and the vendor comes from the name.
    EXPECT_EQ(detect_gpu(machine.env()), (GpuInfo{"NVIDIA GeForce RTX 3070", "NVIDIA", 40543}));
    // "No devices were found" is not a "name, memory" line, so nvidia-smi counts as not answering.
    // glxinfo's 40543 MiB stands because there is no card to take a figure from.
    EXPECT_EQ(machine.calls(), (Calls{nvidia_call, glxinfo_call, vulkaninfo_call}));
}

TEST(DetectGpu, HybridLaptopTriesNvidiaToolAndNamesTheDiscreteVulkanDevice) {
    FakeMachine machine;
    card(machine, "card0", "0x8086");
    card(machine, "card1", "0x10de");
    machine.tool("glxinfo", "OpenGL renderer string: Mesa Intel(R) Xe Graphics (TGL GT2)\n");
    machine.tool("vulkaninfo", recorded("vulkaninfo-hybrid.txt"));
    // nvidia-smi is not installed: the lookup fails and detection goes on.

    EXPECT_EQ(detect_gpu(machine.env()), (GpuInfo{"NVIDIA GeForce RTX 3050 Ti Laptop GPU", "NVIDIA", nullopt}));
    // glxinfo names the integrated Intel chip, so vulkaninfo still runs and its discrete device's
    // name wins. No card has a memory figure, so memory stays nullopt.
    EXPECT_EQ(machine.calls(), (Calls{glxinfo_call, vulkaninfo_call}));
}

// vulkaninfo prints only an error when the display it is given cannot be
// reached, and its summary needs none; glxinfo needs the X server.
TEST(DetectGpu, VulkanSummaryRunsWithoutTheSessionsDisplays) {
    EnvGuard env;
    env.set("DISPLAY", ":7");
    env.set("WAYLAND_DISPLAY", "wayland-7");
    FakeMachine machine;
    machine.tool("glxinfo", "OpenGL renderer string: Mesa Intel(R) Xe Graphics (TGL GT2)\n");
    machine.tool("vulkaninfo", recorded("vulkaninfo-hybrid.txt"));

    // displays_seen gives the DISPLAY and WAYLAND_DISPLAY values each tool saw. vulkaninfo runs
    // with both removed, glxinfo with the session's.
    EXPECT_EQ(detect_gpu(machine.env()).name, "NVIDIA GeForce RTX 3050 Ti Laptop GPU");
    EXPECT_EQ(machine.displays_seen("vulkaninfo"), "(none) (none)");
    EXPECT_EQ(machine.displays_seen("glxinfo"), ":7 wayland-7");
}

TEST(DetectGpu, FallsBackToThePciListingAndTheFirstCardsVendorId) {
    FakeMachine machine;
    card(machine, "card0", "0x102b", "0x2538", "0x00", "16777216");
    machine.tool("glxinfo", recorded("glxinfo-llvmpipe.txt"));
    machine.tool("vulkaninfo", "deviceType = PHYSICAL_DEVICE_TYPE_CPU\ndeviceName = llvmpipe (LLVM 15)\n");
    machine.tool(
        "lspci",
        R"(01:00.0 "VGA compatible controller" "Matrox Electronics Systems Ltd." "Millennium P650 PCIe" -p00 "" "")");

    // Matrox's id is in no vendor table; the card's memory beats the software renderer's figure.
    EXPECT_EQ(detect_gpu(machine.env()), (GpuInfo{"Matrox Millennium P650 PCIe", nullopt, 16}));
    // The vendor word Matrox is put before lspci's device field. The card's 16777216 bytes are 16
    // MiB.
    EXPECT_EQ(machine.calls(), (Calls{glxinfo_call, vulkaninfo_call, lspci_call}));
}

TEST(DetectGpu, NameWithoutVendorWordsTakesTheVendorFromTheLargestCard) {
    FakeMachine machine;
    card(machine, "card0", "0x8086");
    card(machine, "card1", "0x1002", "4294967296");
    machine.tool("glxinfo", "OpenGL renderer string: Custom Board 9000\n");

    // "Custom Board 9000" carries no vendor word, so the vendor comes from card1. Its 4294967296
    // bytes sort it first and also give the 4096 MiB shown.
    EXPECT_EQ(detect_gpu(machine.env()), (GpuInfo{"Custom Board 9000", "AMD", 4096}));
}

TEST(DetectGpu, SoftwareRendererOnlyGivesNothingEvenWithAMemoryFigure) {
    FakeMachine machine;
    card(machine, "card0", "0x1af4");
    machine.tool("glxinfo", recorded("glxinfo-llvmpipe.txt"));
    machine.tool("lspci", R"(00:02.0 "VGA compatible controller" "Red Hat, Inc." "Virtio GPU" -r01)");

    // The llvmpipe renderer and the Virtio adapter are both refused, so the result is an empty
    // GpuInfo. vulkaninfo is not installed and so leaves no call.
    EXPECT_EQ(detect_gpu(machine.env()), GpuInfo{});
    EXPECT_EQ(machine.calls(), (Calls{glxinfo_call, lspci_call}));
}

// One kind of machine: its DRM cards, other kernel and data files, and the
// tools it has installed (any tool not listed is missing).
struct DrmCardFiles {
    // A card's file contents as the kernel writes them, with vram left out when nullopt.
    std::string name, vendor, device, revision;
    std::optional<std::string> vram;
};
struct Tool {
    std::string name, output;
    int status = 0;
};
// One machine row: expected_calls lists commands in run order. data_dirs left empty means the
// default data folders are searched.
struct MachineCase {
    const char* name;
    std::vector<DrmCardFiles> cards;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<Tool> tools;
    GpuInfo expected;
    Calls expected_calls;
    std::string data_dirs = "";
};

void check_machines(const std::vector<MachineCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        for (const auto& files : c.cards)
            card(machine, files.name, files.vendor, files.device, files.revision, files.vram);
        // Files are written after the cards, so a row can add any file, such as an id list or an
        // NVIDIA report, under the same root.
        for (const auto& [path, content] : c.files) machine.file(path, content);
        for (const auto& tool : c.tools) machine.tool(tool.name, tool.output, tool.status);
        ScanEnv env = machine.env();
        // data_dirs is set on the env copy passed to detect_gpu, overwriting whatever
        // machine.env() gave.
        env.data_dirs = c.data_dirs;
        EXPECT_EQ(detect_gpu(env), c.expected);
        EXPECT_EQ(machine.calls(), c.expected_calls);
    }
}

const std::string system_ids = "/usr/share/libdrm/amdgpu.ids";
const std::string nvidia_report = "/proc/driver/nvidia/gpus/0000:01:00.0/information";
// One GiB in bytes, which comes out as 1024 MiB; eight_gib comes out as 8192.
const std::string gib = "1073741824";
const std::string eight_gib = "8589934592";

// Joins lspci -mm lines with a newline after each, so several adapters can appear in one output.
std::string lspci_lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\n";
    return text;
}
// Each line holds lspci -mm's quoted class, vendor and device fields, then its -r revision and -p
// fields. These are the outputs the AMD, Intel and NVIDIA rows below share.
const char* const steam_deck_line =
    R"(04:00.0 "VGA compatible controller" "Advanced Micro Devices, Inc. [AMD/ATI]" "VanGogh [AMD Custom GPU 0405]" -rae -p00 "" "")";
const char* const navi23_line =
    R"(03:00.0 "VGA compatible controller" "Advanced Micro Devices, Inc. [AMD/ATI]" "Navi 23 [Radeon RX 6600/6600 XT/6600M]" -rc7 -p00 "" "")";
const char* const phoenix_line =
    R"(c4:00.0 "VGA compatible controller" "Advanced Micro Devices, Inc. [AMD/ATI]" "Phoenix1" -rc4 -p00 "" "")";
const char* const tiger_lake_line =
    R"(00:02.0 "VGA compatible controller" "Intel Corporation" "TigerLake-LP GT2 [Iris Xe Graphics]" -r01 -p00 "" "")";
const char* const ga107m_line =
    R"(01:00.0 "3D controller" "NVIDIA Corporation" "GA107M [GeForce RTX 3050 Ti Mobile]" -ra1 -p00 "" "")";
const char* const raven_line =
    R"(05:00.0 "VGA compatible controller" "Advanced Micro Devices, Inc. [AMD/ATI]" "Raven Ridge [Radeon Vega Series / Radeon Vega Mobile Series]" -rc8 -p00 "" "")";

// With no tool giving a name, an AMD card's device id and revision are looked up in amdgpu.ids,
// through the same folders amdgpu_ids_paths lists. lspci is run only when that lookup finds
// nothing, as the empty call lists of the Steam Deck and RX 6600 rows show. An NVIDIA card present
// makes lspci name it instead, while memory, 2147483648 bytes or 2048 MiB, still comes from the
// AMD card.
TEST(DetectGpu, NamesAmdCardsByTheirKernelIdsWhenNoToolNamedThem) {
    const std::string ids = recorded("amdgpu.ids");
    check_machines({
        {"Steam Deck without OpenGL or Vulkan tools",
         {{"card0", "0x1002", "0x163f", "0xae", gib}},
         {{system_ids, ids}},
         {{"lspci", lspci_lines({steam_deck_line})}},
         {"AMD Custom GPU 0405", "AMD", 1024},
         {}},
        {"stock desktop with an RX 6600 whose Vulkan tool has no driver",
         {{"card0", "0x1002", "0x73ff", "0xc7", eight_gib}},
         {{system_ids, ids}},
         {{"vulkaninfo", "", 1}, {"lspci", lspci_lines({navi23_line})}},
         {"AMD Radeon RX 6600", "AMD", 8192},
         {vulkaninfo_call}},
        {"the list only in the default data folder /usr/local/share",
         {{"card0", "0x1002", "0x73ff", "0xc7", eight_gib}},
         {{"/usr/local/share/libdrm/amdgpu.ids", ids}},
         {},
         {"AMD Radeon RX 6600", "AMD", 8192},
         {}},
        {"the list only in a folder of XDG_DATA_DIRS",
         {{"card0", "0x1002", "0x163f", "0xae", gib}},
         {{"/opt/libdrm/share/libdrm/amdgpu.ids", ids}},
         {},
         {"AMD Custom GPU 0405", "AMD", 1024},
         {},
         "/usr/share/gnome:/opt/libdrm/share"},
        {"Steam Deck without the list: the PCI listing, the vendor named once",
         {{"card0", "0x1002", "0x163f", "0xae", gib}},
         {},
         {{"lspci", lspci_lines({steam_deck_line})}},
         {"AMD Custom GPU 0405", "AMD", 1024},
         {lspci_call}},
        {"a Phoenix APU newer than the list: the PCI listing",
         {{"card0", "0x1002", "0x15bf", "0xc4", "536870912"}},
         {{system_ids, ids}},
         {{"lspci", lspci_lines({phoenix_line})}},
         {"AMD Phoenix1", "AMD", 512},
         {lspci_call}},
        {"an RX 6600 of a revision the list lacks: the PCI listing",
         {{"card0", "0x1002", "0x73ff", "0xc5", eight_gib}},
         {{system_ids, ids}},
         {{"lspci", lspci_lines({navi23_line})}},
         {"AMD Radeon RX 6600/6600 XT/6600M", "AMD", 8192},
         {lspci_call}},
        {"an AMD card without its revision file: the PCI listing",
         {{"card0", "0x1002", "0x73ff", "not a number", eight_gib}},
         {{system_ids, ids}},
         {{"lspci", lspci_lines({navi23_line})}},
         {"AMD Radeon RX 6600/6600 XT/6600M", "AMD", 8192},
         {lspci_call}},
        {"hybrid laptop, Intel and AMD, without tools: the AMD card",
         {{"card0", "0x8086", "0x9a49", "0x01", nullopt}, {"card1", "0x1002", "0x73ff", "0xc3", eight_gib}},
         {{system_ids, ids}},
         {{"lspci", lspci_lines({tiger_lake_line, navi23_line})}},
         {"AMD Radeon RX 6600M", "AMD", 8192},
         {}},
        {"hybrid laptop, Intel and AMD, whose OpenGL names the Intel chip: as before",
         {{"card0", "0x8086", "0x9a49", "0x01", nullopt}, {"card1", "0x1002", "0x73ff", "0xc3", eight_gib}},
         {{system_ids, ids}},
         {{"glxinfo", "OpenGL renderer string: Mesa Intel(R) Xe Graphics (TGL GT2)\n"}},
         {"Mesa Intel(R) Xe Graphics", "Intel", 8192},
         {glxinfo_call}},
        {"laptop with an AMD APU and an NVIDIA card on nouveau: the list is not asked",
         {{"card0", "0x1002", "0x15dd", "0xc8", "2147483648"}, {"card1", "0x10de", "0x25a0", "0xa1", nullopt}},
         {{system_ids, ids}},
         {{"lspci", lspci_lines({ga107m_line, raven_line})}},
         {"NVIDIA GeForce RTX 3050 Ti Mobile", "NVIDIA", 2048},
         {lspci_call}},
    });
}

// When nvidia-smi is missing or fails, the Model line of the driver's /proc report names the card
// before glxinfo runs. Memory then stays nullopt unless nvidia-smi itself answers. Of the two
// reports in the first row, the one at 0000:01:00.0 gives the name.
TEST(DetectGpu, ReadsTheNvidiaDriversReportWhenItsToolDoesNotAnswer) {
    const std::string report = recorded("nvidia-information-rtx4060.txt");
    check_machines({
        {"desktop without nvidia-smi, card newer than the PCI list",
         {{"card0", "0x10de", "0x2882", "0xa1", nullopt}},
         {{nvidia_report, report},
          {"/proc/driver/nvidia/gpus/0000:02:00.0/information", "Model: \t\t NVIDIA GeForce RTX 3090\n"}},
         {{"glxinfo", recorded("glxinfo-nvidia.txt")},
          {"lspci", R"(01:00.0 "VGA compatible controller" "NVIDIA Corporation" "Device 2882" -ra1 -p00 "" "")"}},
         {"NVIDIA GeForce RTX 4060", "NVIDIA", nullopt},
         {}},
        {"hybrid laptop, Intel and NVIDIA, without nvidia-smi",
         {{"card0", "0x8086", "0x9a49", "0x01", nullopt}, {"card1", "0x10de", "0x25a0", "0xa1", nullopt}},
         {{nvidia_report, "Model: \t\t NVIDIA GeForce RTX 3050 Ti Laptop GPU\nIRQ:   \t\t 160\n"}},
         {{"glxinfo", "OpenGL renderer string: Mesa Intel(R) Xe Graphics (TGL GT2)\n"},
          {"vulkaninfo", recorded("vulkaninfo-hybrid.txt")}},
         {"NVIDIA GeForce RTX 3050 Ti Laptop GPU", "NVIDIA", nullopt},
         {}},
        {"nvidia-smi failing after a driver update",
         {{"card0", "0x10de", "0x2882", "0xa1", nullopt}},
         {{nvidia_report, report}},
         {{"nvidia-smi", "Failed to initialize NVML: Driver/library version mismatch\n", 18}},
         {"NVIDIA GeForce RTX 4060", "NVIDIA", nullopt},
         {nvidia_call}},
        {"nvidia-smi answering: its answer, with memory",
         {{"card0", "0x10de", "0x2882", "0xa1", nullopt}},
         {{nvidia_report, report}},
         {{"nvidia-smi", "NVIDIA GeForce RTX 4060, 8188\n"}},
         {"NVIDIA GeForce RTX 4060", "NVIDIA", 8188},
         {nvidia_call}},
        {"a report without a model: OpenGL, without NVIDIA's bus suffix",
         {{"card0", "0x10de", "0x1f07", "0xa1", nullopt}},
         {{nvidia_report, "Model: \t\t \nIRQ:   \t\t 160\n"}},
         {{"glxinfo", recorded("glxinfo-nvidia.txt")}},
         {"GeForce RTX 2070", "NVIDIA", 8192},
         {glxinfo_call}},
        {"an AMD-only machine: no NVIDIA report is read",
         {{"card0", "0x1002", "0x73ff", "0xc7", eight_gib}},
         {{nvidia_report, report}},
         {{"lspci", lspci_lines({navi23_line})}},
         {"AMD Radeon RX 6600/6600 XT/6600M", "AMD", 8192},
         {lspci_call}},
    });
}

// VirtualBox and QEMU adapters give an empty GpuInfo. An ASPEED or Matrox G200eR2 card listed
// first still loses to the NVIDIA card for the vendor. In the server row, the bare OpenGL name
// "NV136" takes its vendor from that card.
TEST(DetectGpu, SkipsTheAdaptersOfVirtualMachinesAndManagementControllers) {
    check_machines({
        {"VirtualBox guest",
         {{"card0", "0x80ee", "0xbeef", "0x00", nullopt}},
         {},
         {{"glxinfo", recorded("glxinfo-llvmpipe.txt")},
          {"lspci",
           R"(00:02.0 "VGA compatible controller" "InnoTek Systemberatung GmbH" "VirtualBox Graphics Adapter" -p00 "" "")"}},
         {},
         {glxinfo_call, lspci_call}},
        {"QEMU standard VGA",
         {{"card0", "0x1234", "0x1111", "0x02", nullopt}},
         {},
         {{"lspci", R"(00:02.0 "VGA compatible controller" "Vendor 1234" "Device 1111" -r02 -p00 "" "")"}},
         {},
         {lspci_call}},
        {"workstation whose ASPEED controller comes before its NVIDIA card",
         {{"card0", "0x1a03", "0x2000", "0x52", nullopt}, {"card1", "0x10de", "0x2204", "0xa1", nullopt}},
         {},
         {{"lspci", recorded("lspci-workstation.txt")}},
         {"NVIDIA GeForce RTX 3090", "NVIDIA", nullopt},
         {lspci_call}},
        {"server with a Matrox G200eR2 and an NVIDIA card on nouveau: the vendor from the NVIDIA card",
         {{"card0", "0x102b", "0x0534", "0x01", nullopt}, {"card1", "0x10de", "0x1c03", "0xa1", nullopt}},
         {},
         {{"glxinfo", "OpenGL renderer string: NV136\n"}},
         {"NV136", "NVIDIA", nullopt},
         {glxinfo_call}},
    });
}

TEST(DetectGpu, AToolNamingACardAtGreatLengthCountsAsNotAnswering) {
    // longest is exactly max_gpu_name_chars characters and is accepted. too_long is one character
    // more, and its "é" adds a further byte.
    const std::string longest(max_gpu_name_chars, 'R');
    const std::string too_long = std::string(max_gpu_name_chars - 1, 'R') + "é!";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> tools;  // name, output
        GpuInfo expected;
    };
    // A name past the bound makes that tool count as not answering, so the next source is used.
    // The glxinfo row shows its 4096MB figure is dropped too, leaving memory nullopt. lspci, the
    // last tool, then leaves an empty GpuInfo.
    const Case cases[] = {
        {"nvidia-smi at the bound", {{"nvidia-smi", longest + ", 8192\n"}}, {longest, "NVIDIA", 8192}},
        {"nvidia-smi past it",
         {{"nvidia-smi", too_long + ", 8192\n"}, {"glxinfo", "OpenGL renderer string: GeForce GTX 1060\n"}},
         {"GeForce GTX 1060", "NVIDIA", nullopt}},
        {"glxinfo past it, with a memory figure",
         {{"glxinfo", "OpenGL renderer string: " + too_long + "\nVideo memory: 4096MB\n"},
          {"lspci", R"(01:00.0 "VGA compatible controller" "NVIDIA Corporation" "GP106 [GeForce GTX 1060 6GB]")"}},
         {"NVIDIA GeForce GTX 1060 6GB", "NVIDIA", nullopt}},
        {"vulkaninfo past it",
         {{"vulkaninfo", "deviceType = PHYSICAL_DEVICE_TYPE_DISCRETE_GPU\ndeviceName = " + too_long + "\n"},
          {"glxinfo", "OpenGL renderer string: AMD Radeon RX 580\n"}},
         {"AMD Radeon RX 580", "AMD", nullopt}},
        {"lspci past it, the last tool",
         {{"lspci", R"(01:00.0 "VGA compatible controller" "AMD" ")" + too_long + "\""}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        for (const auto& [tool, output] : c.tools) machine.tool(tool, output);
        EXPECT_EQ(detect_gpu(machine.env()), c.expected);
    }
}

}  // namespace
}  // namespace voxtane
