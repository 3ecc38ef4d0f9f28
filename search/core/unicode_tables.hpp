// Unicode tables generated at build time (unicode_gen.cpp) from the Unicode
// Character Database. Every array is sorted by its first field.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ordavia::unicode_tables {

struct CodeRange {
  char32_t first;
  char32_t last;
};

struct ClassRange {
  char32_t first;
  char32_t last;
  uint8_t combiningClass;
};

// A code point mapped to `length` code points of mappingPool from `offset`.
struct Mapping {
  char32_t codePoint;
  uint32_t offset;
  uint8_t length;
};

struct CompositionPair {
  char32_t first;
  char32_t second;
  char32_t composite;
};

extern const ClassRange combiningClasses[];
extern const size_t combiningClassesSize;
// Full canonical decompositions (Hangul syllables excluded: they are algorithmic).
extern const Mapping decompositions[];
extern const size_t decompositionsSize;
// Full lower-case mappings without conditions (simple mappings and SpecialCasing).
extern const Mapping lowerMappings[];
extern const size_t lowerMappingsSize;
extern const char32_t mappingPool[];
// Primary composites, sorted by (first, second).
extern const CompositionPair compositions[];
extern const size_t compositionsSize;
// General categories L* and N*.
extern const CodeRange letterOrNumberRanges[];
extern const size_t letterOrNumberRangesSize;
extern const CodeRange casedRanges[];
extern const size_t casedRangesSize;
extern const CodeRange caseIgnorableRanges[];
extern const size_t caseIgnorableRangesSize;

}  // namespace ordavia::unicode_tables
