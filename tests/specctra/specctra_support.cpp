#include "specctra_support.h"

#include <fstream>
#include <sstream>

#include "support/test_paths.h"

namespace router::specctra::testing {

const std::vector<RealDesign>& RealDesigns() {
  static const std::vector<RealDesign> designs = {
      {"test_pads_inside_pads", "", false, 2, 4, 14, 2},
      {"corney_island_wireless", "modern", false, 2, 4, 8, 5},
      {"dac2020_bm02", "modern", false, 2, 18, 75, 34},
      {"dac2020_bm04", "modern", false, 16, 58, 229, 80},
      {"dac2020_bm07", "modern", false, 2, 28, 140, 52},
      {"dac2020_bm08", "modern", false, 2, 8, 40, 15},
      {"tastexx", "modern", false, 2, 14, 43, 28},
      {"StickHub", "", true, 2, 94, 274, 47},
      {"complex_hierarchy", "", true, 2, 68, 165, 52},
      {"custom_pads_test", "", true, 2, 5, 11, 3},
      {"ecc83-pp", "", true, 2, 15, 33, 9},
      {"pic_programmer", "", true, 2, 63, 241, 111},
      {"min_fr_test", "modern", true, 4, 4, 4, 2},
      {"carte_test", "", true, 0, 0, 0, 0},
  };
  return designs;
}

std::filesystem::path DesignPath(const RealDesign& design) {
  return ::router::testing::BoardsDir() / design.folder / (design.name + ".dsn");
}

std::filesystem::path KicadBoardPath(const RealDesign& design) {
  return ::router::testing::BoardsDir() / design.folder / (design.name + ".kicad_pcb");
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string WithoutPlanes(std::string_view text) {
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t found = text.find("(plane ", at);
    if (found == std::string_view::npos) break;
    out.append(text.substr(at, found - at));
    int depth = 0;
    size_t i = found;
    for (; i < text.size(); ++i) {
      if (text[i] == '(') ++depth;
      if (text[i] == ')' && --depth == 0) break;
    }
    at = i + 1;
  }
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

ReadResult ParseDesign(std::string_view text, std::string_view name) {
  return DsnReader().Parse(text, name, ParseLimits::Default(), 256);
}

uint64_t PadCount(const Board& board) {
  uint64_t pads = 0;
  for (const Footprint& footprint : board.footprints) pads += footprint.pads.size();
  return pads;
}

namespace {

std::string Text(Point p) { return "(" + std::to_string(p.x) + " " + std::to_string(p.y) + ")"; }

std::string Text(const std::vector<Point>& points) {
  std::string out;
  for (const Point& p : points) out += Text(p);
  return out;
}

std::string Text(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += name + ",";
  return out;
}

std::string Text(const SourceLocation& at) {
  return std::to_string(at.line) + ":" + std::to_string(at.column) + ":" + std::to_string(at.offset);
}

}  // namespace

std::string ResultFingerprint(const ReadResult& result) {
  std::ostringstream out;
  const ImportReport& report = result.report;
  out << "report " << report.source_name << " " << report.source_bytes << " " << report.parse_statistics.nodes << " "
      << report.parse_statistics.atoms << "\n";
  for (const Diagnostic& d : report.diagnostics) out << d.code << " " << d.message << " " << Text(d.location) << "\n";
  for (const CapabilityRecord& r : report.capabilities.Records()) {
    out << r.construct << " " << static_cast<int>(r.disposition) << " " << r.code << " " << r.detail << " "
        << Text(r.location) << " x" << r.count << "\n";
  }
  if (result.context) {
    const ImportContext& c = *result.context;
    out << "context " << c.host_cad << " " << EngineeringUnitName(c.unit) << " " << c.resolution << " " << c.track_width << " " << c.clearance << " " << c.via.padstack << " " << c.layers.size() << " " << c.classes.size() << "\n";
  }
  if (result.board) {
    const Board& b = *result.board;
    out << "board " << b.generator << "\n";
    for (const Layer& l : b.layers) out << "layer " << l.number << " " << l.name << " " << l.copper << "\n";
    for (const Net& n : b.nets) out << "net " << n.code << " " << n.name << "\n";
    for (const Graphic& g : b.graphics) out << "graphic " << g.layer << " " << Text(g.points) << "\n";
    for (const Keepout& k : b.keepouts) out << "keepout " << k.name << " " << Text(k.layers) << Text(k.polygon) << "\n";
    for (const Footprint& f : b.footprints) {
      out << "footprint " << f.reference << " " << f.name << " " << f.layer << Text(f.position) << f.rotation << "\n";
      for (const Pad& p : f.pads) {
        out << " pad " << p.number << " " << p.type << " " << p.shape << Text(p.offset) << p.rotation << Text(p.size)
            << Text(p.layers) << p.net << p.net_name << Text(p.outline) << p.padstack << "\n";
      }
    }
    for (const Airwire& a : b.airwires) out << "airwire " << a.net << Text(a.from) << Text(a.to) << "\n";
  }
  return out.str();
}

std::string BlockingLines(const ImportReport& report) {
  std::string out;
  for (const Diagnostic& d : report.diagnostics) out += d.code + ": " + d.message + "\n";
  for (const CapabilityRecord& r : report.capabilities.Records()) {
    if (r.disposition == Disposition::Blocking) out += r.code + ": " + r.detail + "\n";
  }
  return out;
}

}  // namespace router::specctra::testing
