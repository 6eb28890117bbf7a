// Links every object of the engine and platform libraries whole and runs
// nothing: the link itself is the check that no engine needs the commands.
int main() { return 0; }
