// What a part design shows the outside: its named connectors.
#pragma once

#include "ombric_part/interface/connector.hpp"
