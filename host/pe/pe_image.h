// A module's image in memory with its headers and data directories read once:
// the sections, the export directory, the resources and the base relocations.
// The image is either mapped by the host itself, as data, or described where the
// Windows loader has mapped it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "host/pe/exports.h"
#include "host/pe/headers.h"
#include "host/pe/image.h"
#include "host/pe/resources.h"

namespace host {

class PeImage {
public:
    // Maps the DLL whose whole file is `file` as data, in memory the host allocates
    // and never hands to the Windows loader: the headers and each section copied to
    // their addresses, and, where the preferred base is taken, the base relocations
    // applied for the address the image got. Nothing of it can run.
    static PeImage mapFile(std::span<const std::uint8_t> file, PeHeaders headers);
    // The image that the Windows loader mapped at `base` from a file with these headers.
    static PeImage loadedAt(const void* base, PeHeaders headers);

    const PeHeaders& headers() const { return headers_; }
    const ImageView& view() const { return view_; }

    // The directories, each read once when the image was made.
    const Reading<ExportDirectory>& exports() const { return exports_; }
    const Reading<std::vector<ResourceEntry>>& resources() const { return resources_; }
    // Offsets of the 32-bit absolute addresses that the relocation table names: read
    // when the host maps the image (it applies them), and in the loader's image, which
    // needs none of them to run, only on the first call.
    const Reading<std::vector<std::uint32_t>>& relocations() const;

    // The bytes of the first resource of that numbered type and id, if there is
    // one; a resource directory that could not be read is a ModuleError.
    std::optional<std::span<const std::uint8_t>> resourceBytes(std::uint32_t type, std::uint32_t id) const;

private:
    struct Release {
        void operator()(void* memory) const;
    };

    PeImage(PeHeaders headers, ImageView view);
    Reading<std::vector<std::uint32_t>> readRelocations(bool moved) const;
    void readDirectories();

    std::unique_ptr<void, Release> memory_;  // the host's own mapping; null for the loader's
    PeHeaders headers_;
    ImageView view_;
    mutable std::optional<Reading<std::vector<std::uint32_t>>> relocations_;
    Reading<ExportDirectory> exports_;
    Reading<std::vector<ResourceEntry>> resources_;
};

}  // namespace host
