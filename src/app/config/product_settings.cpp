#include "app/config/product_settings.h"

namespace router::app {

ProductSettings::ProductSettings() : exact_obstacle_shapes(routing::RoutingConfig{}.exact_obstacle_shapes) {}

int32_t ProductSettingsDefaultsVersion() { return 3; }

}  // namespace router::app
