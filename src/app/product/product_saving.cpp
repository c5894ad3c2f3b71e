#include <stdexcept>
#include <string>

#include "app/product/copper_text.h"
#include "app/product/product_state.h"
#include "kicad/kicad_placement_writer.h"
#include "kicad/kicad_writer.h"

namespace router::app {
namespace {

constexpr const char* kNothingToSave = "nothing routed to save";

void Append(routing::RoutePreview& to, const routing::RoutePreview& from) {
  to.segments.insert(to.segments.end(), from.segments.begin(), from.segments.end());
  to.arcs.insert(to.arcs.end(), from.arcs.begin(), from.arcs.end());
  to.vias.insert(to.vias.end(), from.vias.begin(), from.vias.end());
}

bool Empty(const routing::RoutePreview& copper) {
  return copper.segments.empty() && copper.arcs.empty() && copper.vias.empty();
}

}  // namespace

std::optional<std::filesystem::path> ProductState::TakeSaveRequest() {
  if (!save_requested || !board) return std::nullopt;
  save_requested = false;
  std::filesystem::path output = path;
  if (source == 2) {
    output.replace_extension(".ses");
  } else {
    output.replace_filename(path.stem().string() + "_routed.kicad_pcb");
  }
  return output;
}

ProductState::SaveOutcome ProductState::SaveTo(const std::filesystem::path& output, bool write_even_when_empty) {
  auto refuse = [this](std::string message) {
    save_status = std::move(message);
    return SaveOutcome{false, save_status};
  };

  std::vector<kicad::FootprintPlacement> placements;
  if (board && source == 1 && !board->footprints.empty()) {
    const size_t count = std::min(file_footprints.size(), board->footprints.size());
    for (size_t i = 0; i < count; ++i) {
      const Footprint& now = board->footprints[i];
      const Footprint& then = file_footprints[i];
      if (now.layer != then.layer) {
        return refuse("parts moved: " + now.reference +
                      " is on the other side, which is not written yet; save the record and the changes");
      }
      kicad::FootprintPlacement placement{now.reference, now.position.x, now.position.y, now.rotation, {}};
      const size_t pads = std::min(now.pads.size(), then.pads.size());
      for (size_t j = 0; j < pads; ++j) {
        const Pad& pad = now.pads[j];
        if (pad.net != then.pads[j].net || pad.net_name != then.pads[j].net_name) {
          placement.pads.push_back(kicad::PadNetChange{pad.number, pad.net, pad.net_name});
        }
      }
      if (now.position != then.position || now.rotation != then.rotation || !placement.pads.empty()) {
        placements.push_back(std::move(placement));
      }
    }
  }
  if (!board) return refuse(kNothingToSave);

  routing::RoutePreview preview;
  routing::RoutingStackup stackup;
  const Board* to_write = &*board;
  uint64_t cleared = 0;
  const routing::RoutePreview* run_copper = run ? run->Copper() : nullptr;
  const bool usable = run && run->Selected() && run_copper;
  if (usable) {
    stackup = run->config.stackup;
    if (run->replacement) {
      to_write = &*run->replacement;
      if (file_board) {
        AddedCopperResult added = AddedCopper(*run->replacement, *file_board, stackup);
        if (!added.issues.empty()) {
          return refuse("copy refused: the route moved " + std::to_string(added.issues.size()) +
                        " piece(s) of copper the file already carries; route the unrouted board, or name it with "
                        "--source");
        }
        preview = std::move(added.copper);
      }
    } else if (file_board) {
      AddedCopperResult added = AddedCopper(*board, *file_board, stackup);
      preview = std::move(added.copper);
      cleared = added.issues.size();
      Append(preview, *run_copper);
    } else {
      preview = *run_copper;
    }
  } else {
    if (source != 1 || !file_board) return refuse(kNothingToSave);
    stackup = NativeRunConfig().stackup;
    AddedCopperResult added = AddedCopper(*board, *file_board, stackup);
    preview = std::move(added.copper);
    cleared = added.issues.size();
    if (!write_even_when_empty && Empty(preview) && placements.empty() && !zones_refilled) {
      return refuse(kNothingToSave);
    }
  }

  const std::string note =
      cleared == 0 ? std::string()
                   : "; " + std::to_string(cleared) +
                         " piece(s) of the file's own copper were cleared here but are still in the file";

  if (source == 2) {
    throw std::logic_error("internal error: writing a Specctra session (SessionWriter::WriteNew) is not built yet");
  }
  const kicad::RoutedCopyResult written =
      kicad::WriteRoutedCopy(path, output, *to_write, preview, stackup, placements, zones_refilled);
  if (!written.written) return refuse("copy refused: " + written.code + " - " + written.detail);
  unsaved_changes = cleared != 0;
  save_status = "routed copy saved to " + output.string() + " (added " + std::to_string(written.segments) +
                " segments, " + std::to_string(written.arcs) + " arcs, " + std::to_string(written.vias) +
                " vias)" + note;
  if (!written.backups.empty()) save_status += "; previous project files backed up; source rules saved";
  return SaveOutcome{true, save_status};
}

}  // namespace router::app
