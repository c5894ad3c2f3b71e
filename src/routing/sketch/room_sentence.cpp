#include <charconv>

#include "routing/sketch/sketch_internal.h"

namespace router::routing {
namespace sketch {

std::string MmText(double nm) {
  // to_chars rounds the exact binary value as fixed-point output does, in
  // every locale: 1234567 nm is "1.235", -5000 nm "-0.005".
  char text[400];
  const auto written = std::to_chars(text, text + sizeof text, nm / 1000000.0, std::chars_format::fixed, 3);
  if (written.ec != std::errc{}) return "?";
  return {text, written.ptr};
}

std::string PointText(Point p) {
  return "(" + MmText(static_cast<double>(p.x)) + ", " + MmText(static_cast<double>(p.y)) + ")";
}

std::string CutText(const SketchRoomCertificate& certificate) {
  return "the cut between " + PointText(certificate.cut_first) + " and " + PointText(certificate.cut_second) +
         " on " + certificate.layer_name;
}

}  // namespace sketch

std::string RoomSentence(const SketchRoomCertificate& laid, const SketchRoomCertificate& bare,
                         const std::vector<std::string>& names) {
  using sketch::CutText;
  using sketch::MmText;
  // Negated in doubles: a room is never below -(2^61 - 1), but the double
  // keeps even the 64-bit minimum from overflowing.
  auto short_by = [](const SketchRoomCertificate& c) { return MmText(-static_cast<double>(c.room)); };
  if (!bare.found) return "no way through the partition between its pads";
  if (bare.room < 0) {
    return "bound by the room: short by " + short_by(bare) + " mm at " + CutText(bare) + ", on the bare board";
  }
  if (!laid.found) return "walled in: no way through the partition as the copper stands";
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  if (laid.room < 0 && !joined.empty()) {
    return "walled in by " + joined + " across " + CutText(bare) + "; the widest way left is short by " +
           short_by(laid) + " mm";
  }
  if (laid.room < 0) return "walled in: the widest way left is short by " + short_by(laid) + " mm at " + CutText(laid);
  return "the room allows it: " + MmText(static_cast<double>(laid.room)) + " mm to spare at " + CutText(laid) +
         "; the search did not find the way";
}

std::string RoomSentence(const Board& board, const SketchConnectionReport& report) {
  if (!report.room || !report.bare_room) return "";
  std::vector<std::string> names;
  for (int32_t net : report.room->nets) names.push_back(sketch::NetNameOf(board, net));
  return RoomSentence(*report.room, *report.bare_room, names);
}

}  // namespace router::routing
