#pragma once
#include "geom/shape.h"
