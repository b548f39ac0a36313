// The file-writing implementations of the platform ports live beside this file.
