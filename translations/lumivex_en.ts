<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Lumivex</name>
    <message>
        <source>経過時間&#x3000;</source>
        <translation>Elapsed time </translation>
    </message>
    <message>
        <source>総変化量&#x3000;</source>
        <translation>Total change </translation>
    </message>
    <message>
        <source>変化量/h&#x3000;</source>
        <translation>Change/h </translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>オブジェクト</source>
        <translation>Object</translation>
    </message>
    <message>
        <source>カウンタ</source>
        <translation>Counter</translation>
    </message>
    <message>
        <source>インスタンス</source>
        <translation>Instance</translation>
    </message>
    <message>
        <source>やっぱりやめる</source>
        <translation>Never mind</translation>
    </message>
    <message>
        <source>不明な電源プラン</source>
        <translation>Unknown power plan</translation>
    </message>
    <message>
        <source>取得できません</source>
        <translation>unavailable</translation>
    </message>
    <message>
        <source>コンピュータが見つかりません</source>
        <translation>Computer not found</translation>
    </message>
    <message>
        <source>オブジェクトが見つかりません</source>
        <translation>Object not found</translation>
    </message>
    <message>
        <source>カウンタが見つかりません</source>
        <translation>Counter not found</translation>
    </message>
    <message>
        <source>インスタンスが見つかりません</source>
        <translation>Instance not found</translation>
    </message>
    <message>
        <source>カウンタ パスが正しくありません</source>
        <translation>Invalid counter path</translation>
    </message>
    <message>
        <source>カウンタを追加できません</source>
        <translation>Cannot add the counter</translation>
    </message>
    <message>
        <source>値を取得できません</source>
        <translation>Cannot read the value</translation>
    </message>
    <message>
        <source>最大/設計</source>
        <translation>Full/design</translation>
    </message>
    <message>
        <source>現在容量</source>
        <translation>Present</translation>
    </message>
    <message>
        <source>開始/経過</source>
        <translation>Start/elapsed</translation>
    </message>
    <message>
        <source>開始時容量</source>
        <translation>At start</translation>
    </message>
    <message>
        <source>総変化量</source>
        <translation>Total change</translation>
    </message>
    <message>
        <source>変化率/時</source>
        <translation>Change/hour</translation>
    </message>
    <message>
        <source>バッテリー 基本情報</source>
        <translation>Battery basics</translation>
    </message>
    <message>
        <source>放充電量</source>
        <translation>Discharge/charge</translation>
    </message>
    <message>
        <source> （測定中）</source>
        <translation> (measuring)</translation>
    </message>
    <message>
        <source> （停止）</source>
        <translation> (stopped)</translation>
    </message>
    <message>
        <source>クリップボードにコピーしました

</source>
        <translation>Copied to the clipboard

</translation>
    </message>
    <message>
        <source>位置を固定する</source>
        <translation>Lock position</translation>
    </message>
    <message>
        <source>位置移動を可能にする</source>
        <translation>Allow moving</translation>
    </message>
    <message>
        <source>定位置へ移動</source>
        <translation>Move to</translation>
    </message>
    <message>
        <source>中上</source>
        <translation>Top center</translation>
    </message>
    <message>
        <source>右上</source>
        <translation>Top right</translation>
    </message>
    <message>
        <source>設定(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>テスト(&amp;T)</source>
        <translation>&amp;Test</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>充</source>
        <comment>rate gauge caption</comment>
        <translation>CHG</translation>
    </message>
    <message>
        <source>充</source>
        <comment>charge state</comment>
        <translation>Charging</translation>
    </message>
    <message>
        <source>放</source>
        <comment>rate gauge caption</comment>
        <translation>DIS</translation>
    </message>
    <message>
        <source>放</source>
        <comment>charge state</comment>
        <translation>Discharging</translation>
    </message>
    <message>
        <source>スリープしますよ？</source>
        <translation>Sleep now?</translation>
    </message>
    <message>
        <source>休止しますよ？</source>
        <translation>Hibernate now?</translation>
    </message>
    <message>
        <source>シャットダウンしますよ？</source>
        <translation>Shut down now?</translation>
    </message>
    <message>
        <source>再起動しますよ？</source>
        <translation>Restart now?</translation>
    </message>
    <message>
        <source>省電力</source>
        <translation>Power saver</translation>
    </message>
    <message>
        <source>バランス</source>
        <translation>Balanced</translation>
    </message>
    <message>
        <source>高パフォーマンス</source>
        <translation>Performance</translation>
    </message>
    <message>
        <source>電池消費</source>
        <translation>RATE</translation>
    </message>
    <message>
        <source>Lumivex 設定</source>
        <translation>Lumivex Settings</translation>
    </message>
    <message>
        <source>自動電源プラン１</source>
        <translation>Auto plan 1</translation>
    </message>
    <message>
        <source>自動電源プラン２</source>
        <translation>Auto plan 2</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirmations</translation>
    </message>
    <message>
        <source>通知</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>ＡＣ（外部）電源接続時</source>
        <translation>On AC (external) power</translation>
    </message>
    <message>
        <source>電源プランを切り換える</source>
        <translation>Switch to</translation>
    </message>
    <message>
        <source>バッテリー駆動時</source>
        <translation>On battery</translation>
    </message>
    <message>
        <source>バッテリー駆動になった時に自動電源プランを有効にする</source>
        <translation>Turn on auto plan when on battery</translation>
    </message>
    <message>
        <source>バッテリー残量によって電源プランを切り換える</source>
        <translation>Switch plan by remaining charge</translation>
    </message>
    <message>
        <source>％ 未満の時</source>
        <translation>% or less</translation>
    </message>
    <message>
        <source>上記以外の時</source>
        <translation>Otherwise</translation>
    </message>
    <message>
        <source>電源を切る前に電源プランを変更する</source>
        <translation>Plan at power-down</translation>
    </message>
    <message>
        <source>（ スリープ・休止・シャットダウン ）</source>
        <translation>(sleep, hibernate, shutdown)</translation>
    </message>
    <message>
        <source>スリープ前に確認する</source>
        <translation>Confirm before sleep</translation>
    </message>
    <message>
        <source>休止前に確認する</source>
        <translation>Confirm before hibernation</translation>
    </message>
    <message>
        <source>シャットダウン前に確認する</source>
        <translation>Confirm before shutdown</translation>
    </message>
    <message>
        <source>再起動前に確認する</source>
        <translation>Confirm before restart</translation>
    </message>
    <message>
        <source>電源プランが変更されたら通知する</source>
        <translation>Notify plan changes</translation>
    </message>
    <message>
        <source>放電中は定期的に残量を通知する</source>
        <translation>On battery, every</translation>
    </message>
    <message>
        <source>％ 毎</source>
        <translation>%</translation>
    </message>
    <message>
        <source>充電中も通知する</source>
        <translation>Charging too</translation>
    </message>
    <message>
        <source>指定時間後に通知を消す</source>
        <translation>Dismiss after</translation>
    </message>
    <message>
        <source>秒後</source>
        <translation>sec</translation>
    </message>
    <message>
        <source>電源プラン</source>
        <translation>Plan</translation>
    </message>
    <message>
        <source>プラン確認</source>
        <translation>Check plan</translation>
    </message>
    <message>
        <source>システムカウンタ</source>
        <translation>Counter</translation>
    </message>
    <message>
        <source>識別文字</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>カウンタ値</source>
        <translation>Read value</translation>
    </message>
    <message>
        <source>電源プランが変更されました</source>
        <translation>Power plan changed</translation>
    </message>
    <message>
        <source>バッテリー残量が少なくなりました</source>
        <translation>Battery low</translation>
    </message>
    <message>
        <source>電源に接続してください</source>
        <translation>Please connect the charger</translation>
    </message>
    <message>
        <source>バッテリー残量がわずかです</source>
        <translation>Battery critically low</translation>
    </message>
    <message>
        <source>すぐに電源に接続してください</source>
        <translation>Connect the charger now</translation>
    </message>
    <message>
        <source>充電の上限に達しました</source>
        <translation>Charge limit reached</translation>
    </message>
    <message>
        <source>充電を停止しました</source>
        <translation>Charging has stopped</translation>
    </message>
    <message>
        <source>周辺機器のバッテリー残量が少なくなりました</source>
        <translation>A device&apos;s battery is low</translation>
    </message>
    <message>
        <source>推定中</source>
        <translation>Estimating</translation>
    </message>
    <message>
        <source>上限で充電停止中</source>
        <translation>Charging paused at the limit</translation>
    </message>
    <message>
        <source>充電停止中</source>
        <translation>Not charging</translation>
    </message>
    <message>
        <source>満充電</source>
        <translation>Fully charged</translation>
    </message>
    <message>
        <source>残り時間</source>
        <translation>Time left</translation>
    </message>
    <message>
        <source>上限まで</source>
        <translation>Until the limit</translation>
    </message>
    <message>
        <source>満充電まで</source>
        <translation>Until full</translation>
    </message>
    <message>
        <source>充電状態</source>
        <translation>Charge state</translation>
    </message>
    <message>
        <source>残り %1 · %2 W</source>
        <translation>%1 left · %2 W</translation>
    </message>
    <message>
        <source>上限まで %1 · %2 W</source>
        <translation>%1 until the limit · %2 W</translation>
    </message>
    <message>
        <source>満充電まで %1 · %2 W</source>
        <translation>%1 until full · %2 W</translation>
    </message>
    <message>
        <source>見積もり</source>
        <translation>Estimate</translation>
    </message>
    <message>
        <source>バッテリー</source>
        <translation>Batteries</translation>
    </message>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>モデル</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>設計容量</source>
        <translation>Design capacity</translation>
    </message>
    <message>
        <source>満充電容量</source>
        <translation>Full capacity</translation>
    </message>
    <message>
        <source>劣化</source>
        <translation>Wear</translation>
    </message>
    <message>
        <source>サイクル数</source>
        <translation>Cycles</translation>
    </message>
    <message>
        <source>放電中</source>
        <translation>Discharging</translation>
    </message>
    <message>
        <source>充電中</source>
        <translation>Charging</translation>
    </message>
    <message>
        <source>見積もり中</source>
        <translation>Estimating</translation>
    </message>
    <message>
        <source>不明 (ガジェットが動いていません)</source>
        <translation>Unknown (the gadget is not running)</translation>
    </message>
    <message>
        <source>現在の見積もり</source>
        <translation>Estimate now</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>State</translation>
    </message>
    <message>
        <source>充電完了まで</source>
        <translation>Until full</translation>
    </message>
    <message>
        <source>電力</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>過去 3 日間の充電量と電力</source>
        <translation>Charge and rate over the last 3 days</translation>
    </message>
    <message>
        <source>この期間の記録はありません。</source>
        <translation>Nothing recorded in this period.</translation>
    </message>
    <message>
        <source>時刻</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>その他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>電力 (右の目盛り、充電がプラス)</source>
        <translation>Rate (right scale, positive while charging)</translation>
    </message>
    <message>
        <source>週ごとの健全性</source>
        <translation>Health by week</translation>
    </message>
    <message>
        <source>日付</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>設計容量に対する %</source>
        <translation>% of design</translation>
    </message>
    <message>
        <source>直近 90 日の傾向</source>
        <translation>Trend of the last 90 days</translation>
    </message>
    <message>
        <source>設計容量の 80 %</source>
        <translation>80 % of design</translation>
    </message>
    <message>
        <source>まだ 1 日分の記録もありません。</source>
        <translation>Not a day recorded yet.</translation>
    </message>
    <message>
        <source>傾向を出すには 14 日以上の記録が必要です。</source>
        <translation>A trend needs at least 14 days of history.</translation>
    </message>
    <message>
        <source>設計容量に対して 1 年に %1 ポイント</source>
        <translation>%1 points of design a year</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>80 % に達する見込み: %1</source>
        <translation>expected to reach 80 % on %1</translation>
    </message>
    <message>
        <source>減っていないため 80 % に達する日は出せません</source>
        <translation>not falling, so no date for 80 %</translation>
    </message>
    <message>
        <source>スリープ中の消費</source>
        <translation>Drain while asleep</translation>
    </message>
    <message>
        <source>記録されたスリープはありません。</source>
        <translation>No sleep recorded.</translation>
    </message>
    <message>
        <source>電源プロファイルごとの消費電力</source>
        <translation>Power by power profile</translation>
    </message>
    <message>
        <source>バッテリーでの記録はまだありません。</source>
        <translation>Nothing recorded on battery yet.</translation>
    </message>
    <message>
        <source>プロファイル</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>バッテリーでの時間</source>
        <translation>Hours on battery</translation>
    </message>
    <message>
        <source>平均電力</source>
        <translation>Mean power</translation>
    </message>
    <message>
        <source>満充電からの駆動時間</source>
        <translation>Runtime from full</translation>
    </message>
    <message>
        <source>30 分未満のプロファイルには数値を出しません。</source>
        <translation>A profile seen under 30 minutes has no figures.</translation>
    </message>
    <message>
        <source>見積もりの精度</source>
        <translation>How good the estimates were</translation>
    </message>
    <message>
        <source>50 % 以上から 20 % 以下までの放電がまだ記録されていません。</source>
        <translation>No discharge from 50 % or more down to 20 % or less recorded yet.</translation>
    </message>
    <message>
        <source>比べた放電</source>
        <translation>Discharges compared</translation>
    </message>
    <message>
        <source>誤差の中央値</source>
        <translation>Median error</translation>
    </message>
    <message>
        <source>最大の誤差</source>
        <translation>Worst error</translation>
    </message>
    <message>
        <source>バッテリー レポート</source>
        <translation>Battery report</translation>
    </message>
    <message>
        <source>作成: %1</source>
        <translation>Made %1</translation>
    </message>
    <message>
        <source>バッテリー レポート...</source>
        <translation>Battery report...</translation>
    </message>
    <message>
        <source>バッテリーの記録がまだないため、レポートを作れません</source>
        <translation>No battery history yet, so there is no report to make</translation>
    </message>
    <message>
        <source>前回のスリープ</source>
        <translation>Last sleep</translation>
    </message>
    <message>
        <source>はい</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>いいえ</source>
        <translation>No</translation>
    </message>
    <message>
        <source>スリープごとの消費電力</source>
        <translation>Drain per sleep</translation>
    </message>
    <message>
        <source>スリープの開始</source>
        <translation>Start of the sleep</translation>
    </message>
    <message>
        <source>開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>長さ</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>消費電力</source>
        <translation>Drain</translation>
    </message>
    <message>
        <source>1 時間あたり</source>
        <translation>Per hour</translation>
    </message>
    <message>
        <source>電源接続</source>
        <translation>On mains</translation>
    </message>
    <message>
        <source>ガジェットから</source>
        <translation>From the gadget</translation>
    </message>
    <message>
        <source>電源につながっていたスリープと、前後の記録がそろわないスリープには消費電力を出しません。</source>
        <translation>Sleeps on mains power, and sleeps without a complete reading before and after, have no drain figures.</translation>
    </message>
    <message>
        <source>スリープ前</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>スリープ後</source>
        <translation>After</translation>
    </message>
    <message>
        <source>バッテリーの記録を読めないため、レポートを作れません</source>
        <translation>The battery history cannot be read, so there is no report to make</translation>
    </message>
    <message>
        <source>バッテリーの記録にガジェットのものでないオブジェクトがあるため、読みませんでした</source>
        <translation>The battery history holds objects that are not the gadget&apos;s own, so it was not read</translation>
    </message>
    <message>
        <source>バッテリーの記録が大きすぎるため、レポートを作れません</source>
        <translation>The battery history is too large for a report</translation>
    </message>
    <message>
        <source>最大の消費</source>
        <translation>Largest consumer</translation>
    </message>
    <message>
        <source>アプリ</source>
        <translation>Application</translation>
    </message>
    <message>
        <source>電力量</source>
        <translation>Energy</translation>
    </message>
    <message>
        <source>割合</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>バッテリーでの使用時間</source>
        <translation>Time used on battery</translation>
    </message>
    <message>
        <source>CPU 時間</source>
        <translation>CPU time</translation>
    </message>
    <message>
        <source>前回の放電 (%1 から)</source>
        <translation>Last discharge (from %1)</translation>
    </message>
    <message>
        <source>合計</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>この期間のバッテリーでの記録はありません。</source>
        <translation>Nothing was recorded on battery in this period.</translation>
    </message>
    <message>
        <source>待機</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>システムとその他</source>
        <translation>System and others</translation>
    </message>
    <message>
        <source>アプリごとの電力</source>
        <translation>Energy by application</translation>
    </message>
    <message>
        <source>今日</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>過去 7 日間</source>
        <translation>Last 7 days</translation>
    </message>
    <message>
        <source>前回の放電</source>
        <translation>Last discharge</translation>
    </message>
    <message>
        <source>プロセッサーの使用時間による見積もりです。待機は静かなときの電力の分で、画面・無線・GPU の電力は待機またはシステムとその他に入ります。</source>
        <translation>An estimate by processor time. Idle is the power drawn at rest; the display, the radios and the GPU count as idle or as system and others.</translation>
    </message>
</context>
</TS>
