// Application entry (filled in by the start-up work).
