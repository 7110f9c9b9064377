// Builds the suites' precompiled header (support/suite_pch.h); holds no code.
