/** Check group 13 of the self-test. Its checks land separately; until then the group adds none. */
import type { CheckList } from "../checks";
import type { SelfTestTools } from "../tools";

export function runGroup13(_c: CheckList, _t: SelfTestTools): void {}
