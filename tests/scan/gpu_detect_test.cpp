#include "scan/gpu_detect.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "scan/scan_fixtures.hpp"

namespace voxtane {
namespace {

using std::nullopt;
using test_support::FakeMachine;
using test_support::recorded;
using Calls = std::vector<std::string>;

const std::string nvidia_call = "nvidia-smi --query-gpu=name,memory.total --format=csv,noheader,nounits";
const std::string glxinfo_call = "glxinfo -B";
const std::string vulkaninfo_call = "vulkaninfo --summary";
const std::string lspci_call = "lspci -mm";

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

TEST(ListDrmCards, KeepsCardsSortedByVideoMemoryAndSkipsConnectorsAndBadVendors) {
    FakeMachine machine;
    card(machine, "card0", "0x8086");
    card(machine, "card1", "0x1002", "8589934592");
    card(machine, "card2", "0x10de", "not a number");
    card(machine, "card3", "garbage");
    card(machine, "card0-eDP-1", "0x8086");
    card(machine, "renderD128", "0x8086");
    machine.file("/sys/class/drm/card4/uevent", "no device folder\n");

    const auto cards = list_drm_cards(machine.env());
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0], (DrmCard{0x1002, 8589934592u}));
    // card0 and card2 have no usable memory figure: they keep the folder's order.
    std::vector<std::uint32_t> rest{cards[1].vendor_id, cards[2].vendor_id};
    std::vector<std::uint32_t> expected;
    for (const auto& name : listing_order(machine.env())) {
        if (name == "card0") expected.push_back(0x8086);
        if (name == "card2") expected.push_back(0x10DE);
    }
    EXPECT_EQ(rest, expected);
    EXPECT_EQ(cards[1].vram_bytes, nullopt);
}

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
    EXPECT_EQ(machine.calls(), (Calls{glxinfo_call, vulkaninfo_call}));
}

TEST(DetectGpu, FallsBackToThePciListingAndTheFirstCardsVendorId) {
    FakeMachine machine;
    card(machine, "card0", "0x102b", "16777216");
    machine.tool("glxinfo", recorded("glxinfo-llvmpipe.txt"));
    machine.tool("vulkaninfo", "deviceType = PHYSICAL_DEVICE_TYPE_CPU\ndeviceName = llvmpipe (LLVM 15)\n");
    machine.tool("lspci", R"(0b:00.0 "VGA compatible controller" "Matrox Electronics Systems Ltd." "MGA G200eW3")");

    // Matrox's id is in no vendor table; the card's memory beats the software renderer's figure.
    EXPECT_EQ(detect_gpu(machine.env()), (GpuInfo{"Matrox MGA G200eW3", nullopt, 16}));
    EXPECT_EQ(machine.calls(), (Calls{glxinfo_call, vulkaninfo_call, lspci_call}));
}

TEST(DetectGpu, NameWithoutVendorWordsTakesTheVendorFromTheLargestCard) {
    FakeMachine machine;
    card(machine, "card0", "0x8086");
    card(machine, "card1", "0x1002", "4294967296");
    machine.tool("glxinfo", "OpenGL renderer string: Custom Board 9000\n");

    EXPECT_EQ(detect_gpu(machine.env()), (GpuInfo{"Custom Board 9000", "AMD", 4096}));
}

TEST(DetectGpu, SoftwareRendererOnlyGivesNothingEvenWithAMemoryFigure) {
    FakeMachine machine;
    card(machine, "card0", "0x1af4");
    machine.tool("glxinfo", recorded("glxinfo-llvmpipe.txt"));
    machine.tool("lspci", R"(00:02.0 "VGA compatible controller" "Red Hat, Inc." "Virtio GPU" -r01)");

    EXPECT_EQ(detect_gpu(machine.env()), GpuInfo{});
    EXPECT_EQ(machine.calls(), (Calls{glxinfo_call, lspci_call}));
}

}  // namespace
}  // namespace voxtane
