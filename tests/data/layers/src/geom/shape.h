#pragma once
#include "cycle/base/base.h"
#include "curves/curve.h"
