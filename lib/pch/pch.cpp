// Builds one of the layers' precompiled headers (lib/pch); holds no code.
