#include "routing/negotiated/negotiated_router.h"

namespace router::routing {

std::vector<NegotiatedMember> DefaultPortfolioMembers() {
  std::vector<NegotiatedMember> members(6);
  members[0].name = "gentle";
  members[0].options.present_growth_permille = 1300;
  members[1].name = "via_capped";
  members[1].options.present_cap_via_permille = 1000;
  members[2].name = "decaying";
  members[2].options.history_decay_permille = 900;
  members[3].name = "overflow";
  members[3].options.history_by_overflow = true;
  members[4].name = "aggressor";
  members[4].options.aggressor_victim = true;
  members[4].options.reroute_cap = 10;
  members[5].name = "branches";
  members[5].options.branch_reroute = true;
  members[5].options.full_reroute_every = 4;
  return members;
}

}  // namespace router::routing
