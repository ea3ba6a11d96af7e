// Every caster family: what a body parameter or result type converts with.
#pragma once

#include "bindings/engine/casters/caster.h"
#include "bindings/engine/casters/instances.h"
#include "bindings/engine/casters/mappings.h"
#include "bindings/engine/casters/numbers.h"
#include "bindings/engine/casters/optional.h"
#include "bindings/engine/casters/records.h"
#include "bindings/engine/casters/results.h"
#include "bindings/engine/casters/sequences.h"
#include "bindings/engine/casters/text.h"
