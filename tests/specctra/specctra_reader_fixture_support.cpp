#include "specctra_reader_fixture.h"

#include <gtest/gtest.h>

namespace router::specctra::testing {

const char* const kFixtureDesign = R"((pcb "fixture.dsn"
  (parser
    (string_quote ")
    (space_in_quoted_tokens on)
    (host_cad "Host CAD")
    (host_version "1.0")
  )
  (resolution um 10)
  (unit um)
  (structure
    (layer F.Cu (type signal) (property (index 0)))
    (layer B.Cu (type signal) (property (index 1)))
    (boundary (path pcb 0  0 0  10000 0  10000 -8000  0 -8000  0 0))
    (via "Via600")
    (rule (width 250) (clearance 200) (clearance 50 (type smd_smd)))
  )
  (placement
    (component R
      (place R1 1000 -2000 front 0 (PN 1k))
      (place R2 5000 -2000 back 90)
    )
  )
  (library
    (image R
      (outline (path signal 100  0 0  10 10))
      (pin Rect 1 -500 0)
      (pin Rect 2 500 0)
    )
    (padstack Rect (shape (rect F.Cu -300 -200 300 200)) (attach off))
    (padstack Via600 (shape (circle F.Cu 600)) (shape (circle B.Cu 600)))
  )
  (network
    (net VCC (pins R1-1 R2-1))
    (net GND (pins R1-2 R2-2))
    (class default VCC GND (circuit (use_via Via600)) (rule (width 250) (clearance 200)))
  )
  (wiring
  )
)
)";

std::string Edited(std::string_view text, const std::vector<std::pair<std::string, std::string>>& edits) {
  std::string out(text);
  for (const auto& [from, to] : edits) {
    const size_t at = out.find(from);
    if (at == std::string::npos) {
      ADD_FAILURE() << "the fixture holds no \"" << from << "\"";
      continue;
    }
    out.replace(at, from.size(), to);
  }
  return out;
}

}  // namespace router::specctra::testing
