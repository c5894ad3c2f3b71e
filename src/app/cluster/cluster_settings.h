#pragma once

// The cluster group of the product settings: the keys that begin with
// "cluster_", edited on the window's Cluster tab.

#include <cstdint>
#include <string>

namespace router::app {

struct ClusterSettings {
  bool enabled = false;
  std::string server = "discover";  // "HOST:PORT", or "discover" to find one on the local network
  std::string name;
  int32_t host_port = 8888;
  bool host_pairing = false;
  bool host_paired_only = false;
  bool host_publish = false;
  bool host_on_start = false;
  bool host_local_agents = true;
  bool host_pin_agents = false;
  int32_t variants = 0;  // 0: one per agent
  int32_t keep = 2;
  int32_t rounds = 1;
  int32_t continuations = 0;  // 0: fill the agents
  int32_t budget_minutes = 0;
  bool rip_up = true;
  int32_t rip_up_depth = 2;
  int32_t rip_up_branching = 2;
  int32_t rip_up_capacity = 4;
  bool bga_escape = false;
};

}  // namespace router::app
