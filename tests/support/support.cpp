// Test support library anchor; builders live beside it.
