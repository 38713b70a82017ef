// Every page test runs with the node-write checks on: a writer that changes a node record
// without noting it fails whichever test reaches the undo history after it.
import { checkNodeWrites } from "../../../page/src/model/node-writes";

checkNodeWrites(true);
