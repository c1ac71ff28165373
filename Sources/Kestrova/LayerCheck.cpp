// Linked with one folder's library whole and the folders it names: the build fails here when a
// folder calls into one above it.
int main() {
    return 0;
}
